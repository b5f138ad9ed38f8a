#ifndef RUNFOLDER_H
#define RUNFOLDER_H

#include <QString>

// The folder that stored runs are written into for the main window to open:
// the program's own, so that no stored name decides where a file lands or
// what it replaces. It lies under the per-user application data location,
// only its owner may enter it, and each run of the program gets a new one.
class RunFolder
{
public:
    // The folder, made at the first call after start or removal; empty when
    // it cannot be made.
    static QString path();
    // Removes the folder and everything in it.
    static void remove();

    // The file that the stored run of the document is written to: named by
    // the id, a "kl2" run when the stored name ends so (in any case), else
    // "klv". Empty when the folder cannot be made.
    static QString filePath(int docId, const QString &storedName);

private:
    RunFolder() = delete;
};

#endif // RUNFOLDER_H
