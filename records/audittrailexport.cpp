// The audit trail panel's export of what its table shows: to CSV, and to a
// PDF report laid out from HTML.

#include "audittrailpanel.h"

#include "audittrailmodel.h"
#include "csvfield.h"
#include "korvalindb.h"
#include "postgresqldb.h"
#include "settingkeys.h"
#include "settings.h"
#include "wholefilewriter.h"

#include <QApplication>
#include <QBuffer>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPageSize>
#include <QPdfWriter>
#include <QPrinter>
#include <QStandardPaths>
#include <QTextDocument>
#include <QTextStream>
#include <QUrl>
#include <QtDebug>

namespace {

// Text for the report's HTML: what users typed stays text.
QString htmlText(const QString &text)
{
    // Escaping comes first so that the inserted line breaks stay markup: "a<b\nc" becomes
    // "a&lt;b<br />c".
    return text.toHtmlEscaped().replace(QLatin1Char('\n'), QLatin1String("<br />"));
}

// Writes the bytes whole or not at all: nothing half-written stays behind
// as if it were an export.
bool writeFile(const QString &fileName, const QByteArray &bytes)
{
    // The result is commit's; when open fails, nothing is written and false comes back at once.
    WholeFileWriter file(fileName);
    if (!file.open())
        return false;
    file.write(bytes);
    return file.commit();
}

// Shows the wait cursor for the lifetime of the object, so every way out of the block that holds
// it restores the cursor; copying is deleted so each set is matched by exactly one restore.
class WaitCursor
{
public:
    WaitCursor()
    {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // Lets the new cursor show before the long work that follows holds up the event loop.
        QApplication::processEvents();
    }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

} // namespace

// The proposed name joins the directory, "AuditLog-", the current time as yyyyMMdd-hhmmss and the
// kind's extension. Kind 1 gives a ".pdf" name and the filter "PDF (*.pdf)"; an unknown kind gives
// no extension and the filter "*.*".
QString AuditTrailPanel::selectExportFile(int kind)
{
    QString directory
        = Settings::storedValue(QLatin1String(SettingKeys::DataSaveDirectory)).toString();
    // A stored save directory that is empty or no longer exists gives way to the user's Documents
    // folder.
    if (directory.isEmpty() || !QDir(directory).exists())
        directory = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QString extension;
    QString filter;
    switch (kind) {
    case 0:
        extension = QStringLiteral(".csv");
        filter = QStringLiteral("CSV (*.csv)");
        break;
    case 1:
        extension = QStringLiteral(".pdf");
        filter = QStringLiteral("PDF (*.pdf)");
        break;
    default:
        filter = QStringLiteral("*.*");
        break;
    }
    const QString proposed = directory + QStringLiteral("/AuditLog-")
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss")) + extension;
    return QFileDialog::getSaveFileName(this, tr("Save File As"), proposed, filter);
}

// Rows are read through the proxy, so they come in the view's filtered and sorted order; the
// hidden id and table columns are still present in the proxy and give the keys for the per-row
// database reads.
QList<AuditTrailPanel::ExportRow> AuditTrailPanel::exportRows() const
{
    QList<ExportRow> rows;
    for (int row = 0; row < m_proxy->rowCount(); ++row) {
        ExportRow exported;
        for (int column = 0; column < AuditTrailModel::ShownColumns; ++column)
            exported.cells[column] = m_proxy->index(row, column).data().toString();
        const int auditId = m_proxy->index(row, AuditTrailModel::AuditIdColumn).data().toInt();
        const QString table
            = m_proxy->index(row, AuditTrailModel::TableNameColumn).data().toString();
        // A row without an audit id above 0 and a table name keeps empty details and comments;
        // every other row costs two database reads.
        if (auditId > 0 && !table.isEmpty()) {
            exported.details = m_db->getAuditText(table, auditId);
            exported.comments = m_db->getAuditComments(table, auditId);
        }
        rows << exported;
    }
    return rows;
}

void AuditTrailPanel::on_exportCSV_clicked()
{
    const QString fileName = selectExportFile(0);
    if (fileName.isEmpty())
        return;
    bool success = false;
    {
        WaitCursor wait;
        success = writeCsv(fileName, exportRows());
    }
    if (!success)
        qCritical().noquote() << "Failed to export audit logs to CSV file" << fileName;
    showExportResult(success, fileName);
}

// Each line holds seven fields, matching the seven header titles: the five shown cells, each
// followed by a comma, then details and comments.
bool AuditTrailPanel::writeCsv(const QString &fileName, const QList<ExportRow> &rows) const
{
    QString text;
    QTextStream out(&text);
    const QStringList titles{tr("Event Date/Time"), tr("User"), tr("Action"), tr("Target"),
                             tr("Alert"), tr("Details"), tr("Comments")};
    QStringList header;
    for (const QString &title : titles)
        header << Csv::field(title);
    out << header.join(QLatin1Char(',')) << '\n';
    for (const ExportRow &row : rows) {
        for (const QString &cell : row.cells)
            out << Csv::field(cell) << ',';
        // Details turn line breaks and tabs into spaces, while comments keep their line breaks as
        // "; ": "ok\nchecked" becomes "ok; checked".
        QString details = row.details;
        details.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\t'), QLatin1Char(' '));
        QString comments = row.comments;
        comments.replace(QLatin1Char('\n'), QLatin1String("; "))
            .replace(QLatin1Char('\t'), QLatin1Char(' '));
        // An empty details or comments text is written as an empty field without going through
        // Csv::field.
        out << (details.isEmpty() ? QString() : Csv::field(details, QStringLiteral(","), true)) << ','
            << (comments.isEmpty() ? QString() : Csv::field(comments, QStringLiteral(","), true)) << '\n';
    }
    out.flush();
    return writeFile(fileName, text.toUtf8());
}

void AuditTrailPanel::on_exportPDF_clicked()
{
    const QString fileName = selectExportFile(1);
    if (fileName.isEmpty())
        return;
    // The current user's record names the report's author; when it cannot be read, the export
    // stops before any file is written.
    UserRecord user;
    if (!m_db->getUser(m_db->currentLoginName(), user)) {
        QMessageBox::critical(this, tr("Error"),
                              tr("Failed to get current user information. Export is aborted."));
        return;
    }
    bool success = false;
    {
        WaitCursor wait;
        const QString html
            = reportHtml(user.firstName + QLatin1Char(' ') + user.lastName, exportRows());
        success = writePdf(fileName, html);
    }
    if (!success)
        qCritical().noquote() << "Failed to export audit logs to PDF file" << fileName;
    showExportResult(success, fileName);
}

// The report is one HTML document: a centred heading with the server, print time and author, then
// a table whose rows are numbered from 1, each followed by optional rows for details and comments.
QString AuditTrailPanel::reportHtml(const QString &printedBy, const QList<ExportRow> &rows) const
{
    QString html;
    html += QStringLiteral("<!DOCTYPE html>") + QStringLiteral("<html>\n") + QStringLiteral("<head>")
        + QStringLiteral("<title>VKD Korvalin Audit Trail</title>")
        + QStringLiteral("<meta http-equiv=\"Content-Type\" content =\"text/html;charset=utf-8\" >")
        + QStringLiteral("<style type=\"text/css\"> ") + QStringLiteral(".alertText { color: red; }")
        + QStringLiteral(".successText { color: darkgreen; }") + QStringLiteral("</style>")
        + QStringLiteral("</head>") + QStringLiteral("<body>");

    QString serverLine;
    // Only a PostgreSQL database with a host name adds the server line; others leave it out.
    if (const auto *postgres = dynamic_cast<const PostgreSQLdb *>(m_db)) {
        if (!postgres->host().isEmpty())
            serverLine = tr("Database server: ") + htmlText(postgres->host()) + QStringLiteral("<br />");
    }
    html += QStringLiteral("<p align=\"center\">")
        + QStringLiteral("<h1>VKD Korvalin %1</h1>").arg(tr("Audit Trail Report")) + serverLine
        + tr("Printed on: ") + htmlText(m_db->toText(QDateTime::currentDateTime(), ShortDateLongTime))
        + QStringLiteral("<br />") + tr("Printed by: ") + htmlText(printedBy)
        + QStringLiteral("<br />") + QStringLiteral("</p>");

    html += QStringLiteral("<table>")
        + QStringLiteral("<thead><tr><th width=\"50\"></th><th>Event Date/Time</th><th>User</th>"
                         "<th>Action</th><th>Target</th><th>Alert</th>")
        + QStringLiteral("</tr></thead>") + QStringLiteral("<tbody>");
    // Details and comments take a row of their own under the numbered cell's empty column,
    // spanning the five shown columns.
    const auto textRow = [](const QString &text) {
        return QStringLiteral("<tr>") + QStringLiteral("<td> </td>")
            + QStringLiteral("<td colspan=\"5\" font-size=\"7pt\" >") + htmlText(text)
            + QStringLiteral("<br />") + QStringLiteral("</td>") + QStringLiteral("</tr>");
    };
    for (int i = 0; i < rows.size(); ++i) {
        const ExportRow &row = rows.at(i);
        html += QStringLiteral("<tr>") + QStringLiteral("<th>%1</th>").arg(i + 1);
        for (int column = 0; column < AuditTrailModel::ShownColumns; ++column) {
            QString cssClass;
            // A non-empty alert is green when it holds the translated word "Success" in any case,
            // as "Successful" does, and red otherwise, as "Failed attempt 4" is; an empty alert
            // cell gets no class.
            if (column == AuditTrailModel::AlertColumn && !row.cells[column].isEmpty()) {
                cssClass = row.cells[column].contains(tr("Success"), Qt::CaseInsensitive)
                    ? QStringLiteral("class=\"successText\"")
                    : QStringLiteral("class=\"alertText\"");
            }
            html += QStringLiteral("<td align=\"center\" bgcolor=\"#EEEEEE\" ") + cssClass
                + QStringLiteral(" >") + htmlText(row.cells[column]) + QStringLiteral("</td>");
        }
        html += QStringLiteral("</tr>");
        if (!row.details.isEmpty())
            html += textRow(row.details);
        if (!row.comments.isEmpty())
            html += textRow(QStringLiteral("COMMENTS:\n") + row.comments);
    }
    html += QStringLiteral("</tbody>") + QStringLiteral("</table>")
        + QStringLiteral("<p style=\"font-style: italic;\">[") + tr("End of Audit Trail")
        + QStringLiteral("]</p>") + QStringLiteral("</body>") + QStringLiteral("</html>");
    return html;
}

bool AuditTrailPanel::writePdf(const QString &fileName, const QString &html) const
{
    // The page as a high-resolution PDF printer on Letter paper sets it up.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setPageSize(QPageSize(QPageSize::Letter));

    // Laid out in memory and written in one checked write: a printer writing
    // its own file cannot tell a full disk or a cut-off file.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        // The writer lives in this block so that it is gone before the buffer is closed and read.
        QPdfWriter writer(&buffer);
        writer.setResolution(printer.resolution());
        writer.setPageLayout(printer.pageLayout());
        writer.setCreator(QCoreApplication::applicationName());
        QTextDocument document;
        document.setHtml(html);
        // Pending events run once more after the HTML is laid out and before the print, which may
        // take a while.
        QApplication::processEvents();
        document.print(&writer);
    }
    buffer.close();
    // An empty buffer counts as a failure, so no empty file is left as an export.
    return !buffer.data().isEmpty() && writeFile(fileName, buffer.data());
}

// A failure only shows an error box. On success, the box offers Open, button 0 and the default,
// which opens the file with the desktop's handler for its type, and OK, which does nothing more.
void AuditTrailPanel::showExportResult(bool success, const QString &fileName)
{
    if (!success) {
        QMessageBox::critical(this, tr("Error"), tr("Failed to export audit logs"));
        return;
    }
    const int choice = QMessageBox::information(
        this, tr("Information"),
        tr("The audit logs have been successfully saved to\n%1").arg(QDir::toNativeSeparators(fileName)),
        tr("Open"), tr("OK"), QString(), 0);
    if (choice == 0)
        QDesktopServices::openUrl(QUrl::fromLocalFile(fileName));
}
