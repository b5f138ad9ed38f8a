/*
 * The static queries read one global host pointer; with none installed they answer stand-alone
 * mode and the local clock.
 */
#include "hostcontext.h"

namespace {

HostContext* installedHost = nullptr;

} // namespace

HostContext::~HostContext()
{
    // Unhooked here so that the queries never reach a destroyed host.
    remove(this);
}

void HostContext::install(HostContext* host)
{
    installedHost = host;
}

void HostContext::remove(HostContext* host)
{
    if (installedHost == host)
        installedHost = nullptr;
}

bool HostContext::databaseMode()
{
    return installedHost && installedHost->isDatabaseMode();
}

QDateTime HostContext::currentDateTime()
{
    return installedHost ? installedHost->hostDateTime() : QDateTime::currentDateTime();
}
