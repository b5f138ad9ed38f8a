#ifndef SIMCLIENT_H
#define SIMCLIENT_H

#include <QIODevice>
#include <QTest>

// A plain client of the simulator (not the program's link): writes command
// lines and collects what comes back, on a serial port or a TCP socket.
class SimClient
{
public:
    explicit SimClient(QIODevice* device) : dev(device) {}

    void send(const QByteArray& line) { dev->write(line + '\n'); }

    // The next "\n"-terminated line without its terminator; empty on time-out.
    QByteArray line(int timeoutMs = 3000)
    {
        if (!QTest::qWaitFor([&] { fill(); return buffer.contains('\n'); }, timeoutMs))
            return QByteArray();
        const int end = buffer.indexOf('\n');
        const QByteArray result = buffer.left(end);
        buffer.remove(0, end + 1);
        return result;
    }

    QByteArray query(const QByteArray& command, int timeoutMs = 3000)
    {
        send(command);
        return line(timeoutMs);
    }

    // Waits until at least count bytes are buffered, then takes exactly count.
    QByteArray bytes(int count, int timeoutMs = 3000)
    {
        (void)QTest::qWaitFor([&] { fill(); return buffer.size() >= count; }, timeoutMs);
        const QByteArray result = buffer.left(count);
        buffer.remove(0, result.size());
        return result;
    }

    // Waits until text has arrived (or the time-out), returns everything buffered.
    QByteArray until(const QByteArray& text, int timeoutMs = 3000)
    {
        (void)QTest::qWaitFor([&] { fill(); return buffer.contains(text); }, timeoutMs);
        const QByteArray result = buffer;
        buffer.clear();
        return result;
    }

    // Whatever arrives within the given time.
    QByteArray idle(int ms)
    {
        QTest::qWait(ms);
        fill();
        const QByteArray result = buffer;
        buffer.clear();
        return result;
    }

private:
    void fill() { buffer += dev->readAll(); }

    QIODevice* dev;
    QByteArray buffer;
};

#endif // SIMCLIENT_H
