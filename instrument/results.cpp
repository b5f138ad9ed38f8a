#include "results.h"

Results::Results(MessageProxy* link, QObject* parent)
    : InstValue(link, parent)
{
}

bool Results::requestValue()
{
    return sendGroup({"$RID?",
                      "ACPT?0", "ACPT?1", "ACPT?2",
                      "AOPT?0", "AOPT?1", "AOPT?2",
                      "ASPT?0", "ASPT?1", "ASPT?2"});
}

// Every completed read counts: the same results may come from two runs.
void Results::handleReplyAvailable(const QByteArray& cmd, int index, const QByteArray&)
{
    if (cmd == "ASPT" && index == 2)
        emit valueAvailable();
}
