#ifndef ASSISTANT_H
#define ASSISTANT_H

#include <QObject>
#include <QString>

QT_BEGIN_NAMESPACE
class QProcess;
QT_END_NAMESPACE

// Where a program's help lies and how it follows the user: the collection
// file in the "doc" folder beside the program, the namespace of its pages,
// and whether focus changes obey the setting "Help/Context Sensitive" (the
// management tool has no such setting and always follows focus).
struct HelpCollection
{
    QString fileName;
    QString helpNamespace;
    bool followsContextSetting = false;
};

// The help viewer "assistant" beside the program, started on first use with
// remote control and driven by text lines on its standard input. The last
// identifier sent is remembered, so that focus moving about one dialog does
// not make the viewer reload the same page.
class Assistant : public QObject
{
    Q_OBJECT

public:
    static constexpr int StartTimeoutMs = 30000;
    static constexpr int StopTimeoutMs = 3000;

    explicit Assistant(const HelpCollection &collection, QObject *parent = nullptr);
    // Ends a running viewer.
    ~Assistant() override;

    // Starts the viewer when it is not running; false (after telling the
    // user) when it cannot be started.
    bool ensureRunning();
    bool isRunning() const;
    QString programPath() const;

public slots:
    // Shows the identifier's page, starting the viewer when needed.
    void activateIdentifier(const QString &id);
    // Shows the identifier's page only in a running viewer, and in the main
    // program only while the context-sensitive help setting is on.
    void activateIdentifierOnFocus(const QString &id);
    // Shows a page of the collection ("index.html"), starting the viewer when
    // needed.
    void showPage(const QString &page);

private:
    void writeLine(const QString &line);

    const HelpCollection collection;
    QProcess *process = nullptr;
    QString lastHelpId;
};

#endif // ASSISTANT_H
