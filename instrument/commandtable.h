#ifndef COMMANDTABLE_H
#define COMMANDTABLE_H

#include <QByteArray>
#include <QMap>
#include <QString>

// One parameter slot of an instrument command: its index or its value.
struct ParamSpec
{
    enum Type { TypeNone = 0, TypeText = 1, TypeInteger = 2, TypeDecimal = 3, TypeBinary = 4 };

    bool used = false;
    QByteArray name = "NA";
    qint32 type = TypeNone;
    double min = -1;
    double max = -1;
};

// What the instrument accepts for one mnemonic.
struct CommandSpec
{
    enum Access { ReadWrite = 0, QueryOnly = 1, SetOnly = 2 };

    qint32 access = ReadWrite;
    QByteArray description;
    ParamSpec index;
    ParamSpec value;
};

// The client's whole vocabulary of the instrument protocol: mnemonic (exactly four
// characters, case-sensitive) to its entry, ordered by character code, so "$"
// mnemonics come first, then "*", then the letters. Built once, never changed.
class CommandTable
{
public:
    using Map = QMap<QByteArray, CommandSpec>;

    static const CommandTable& instance();

    // The entry of a mnemonic, or nullptr. Callers upper-case the command first.
    const CommandSpec* find(const QByteArray& mnemonic) const;
    bool contains(const QByteArray& mnemonic) const;
    int size() const;
    const Map& entries() const;
    Map::const_iterator begin() const;
    Map::const_iterator end() const;

    // The link's constants.
    static const QByteArray& imageMnemonic();          // "$RCI": its reply is binary
    static const QByteArray& identificationMnemonic(); // "*IDN"
    static const QByteArray& identificationWord();     // "KALVETOR": every identification holds it
    static const QByteArray& lineTerminator();         // "\n"

    // Status words of the serial connection dialog's port list.
    static QString availableText();
    static QString connectedText();

private:
    CommandTable();
    Map table;
};

#endif // COMMANDTABLE_H
