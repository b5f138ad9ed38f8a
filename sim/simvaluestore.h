#ifndef SIMVALUESTORE_H
#define SIMVALUESTORE_H

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

// The simulated instrument's own vocabulary, ranges and current values. It is
// written from the instrument's side and shares nothing with the client's
// command table, so that a fault in the client's check is not mirrored here.
class SimValueStore
{
public:
    enum Access { ReadWrite, QueryOnly, SetOnly };
    enum Type { NoValue, Text, Integer, Decimal, Binary };

    struct Entry
    {
        Access access = ReadWrite;
        int indexCount = 0;      // 0: no index; else indices 0..indexCount-1
        Type type = NoValue;
        double min = 0;
        double max = 0;
        QList<QByteArray> values; // one per index (one when there is no index)
    };

    enum Check { Accepted, NotANumber, OutOfRange, UnexpectedValue };

    SimValueStore();

    const Entry* entry(const QByteArray& mnemonic) const;
    QByteArray value(const QByteArray& mnemonic, int index = -1) const;
    double number(const QByteArray& mnemonic, int index = -1) const;
    bool setValue(const QByteArray& mnemonic, int index, const QByteArray& value);
    // The instrument's check of a value for its type and range.
    static Check checkValue(const Entry& entry, const QByteArray& text);
    void resetDefaults();

    // Camera window and detector rectangle defaults, in sensor coordinates.
    static constexpr int WindowLeft = 80;
    static constexpr int WindowTop = 40;
    static constexpr int WindowWidth = 160;
    static constexpr int WindowHeight = 96;

private:
    void define(const char* mnemonic, Access access, int indexCount, Type type, double min, double max);
    void put(const char* mnemonic, std::initializer_list<QByteArray> values);

    QMap<QByteArray, Entry> entries;
};

#endif // SIMVALUESTORE_H
