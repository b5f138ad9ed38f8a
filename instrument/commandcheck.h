#ifndef COMMANDCHECK_H
#define COMMANDCHECK_H

#include <QByteArray>
#include <QString>

// The link's check of one outgoing command against the command table, usable
// before anything is sent: a group of commands is checked as a whole, so that
// a value the link would refuse leaves nothing half-written on the instrument.
// It judges the text as the link writes it (upper case, white space
// simplified) and reads decimals in single precision, as the link does.
class CommandCheck
{
public:
    // The form in which the link checks and writes a command.
    static QByteArray normalized(const QByteArray& command);
    // Empty when the link would write the command; otherwise its refusal text.
    static QString refusal(const QByteArray& command);
    static bool accepts(const QByteArray& command) { return refusal(command).isEmpty(); }
    // Empty when a reply line fits what the table says of the query it would
    // answer (its value type and range, its index; a run state is one of the
    // instrument's states 0 to 8 with nothing else on its line); otherwise
    // why it does not.
    // Decimals are read in double precision here: they are the instrument's.
    static QString replyRefusal(const QByteArray& mnemonic, int index, const QByteArray& reply);
    // The identification in one reply line (without its line end): from the
    // identification word to the end of the line, trimmed. Noise that reached
    // the line ahead of it is no part of it. Empty when the line holds none.
    static QByteArray identification(const QByteArray& line);
    static QByteArray identification(const QByteArray& line, const QByteArray& word);
};

#endif // COMMANDCHECK_H
