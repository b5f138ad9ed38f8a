#include "systemlocale.h"

namespace {

// Taken during static initialisation, before main runs.
const QLocale capturedLocale = QLocale::system();

} // namespace

const QLocale& systemLocale()
{
    return capturedLocale;
}
