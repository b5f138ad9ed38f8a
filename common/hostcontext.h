#ifndef HOSTCONTEXT_H
#define HOSTCONTEXT_H

#include <QDateTime>

// What the program hosting the instrument code tells it: whether it runs in
// database mode, and whose clock counts (the database server's there). The
// main window installs itself at construction and removes itself when it
// goes; with no host installed the code runs stand-alone on the computer's
// clock.
class HostContext
{
public:
    virtual ~HostContext();

    virtual bool isDatabaseMode() const = 0;
    virtual QDateTime hostDateTime() = 0;

    static void install(HostContext* host);
    // Removes the host if it is the installed one.
    static void remove(HostContext* host);

    static bool databaseMode();
    static QDateTime currentDateTime();
};

#endif // HOSTCONTEXT_H
