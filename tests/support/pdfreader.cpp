/*
 * Reads a PDF back by running poppler's command-line tools through run() and parsing their
 * standard output. pdfinfo gives the page count, pdftotext the page text and the word boxes,
 * pdfimages the placed images, and pdftoppm the page pictures. Each reading starts a new tool
 * process on the file. Only the word list is kept, in wordCache, after its first non-empty read,
 * and find() searches that list. A failed tool shows up as an empty result, never as an error.
 */
#include "pdfreader.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTextDocumentFragment>

PdfReader::PdfReader(const QString& fileName)
    : fileName(fileName)
{
}

QString PdfReader::run(const QString& tool, const QStringList& arguments)
{
    QProcess process;
    process.start(tool, arguments);
    // A tool that cannot start, runs past 60 seconds, crashes or exits non-zero gives an empty
    // string.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0)
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

QString PdfReader::info() const
{
    return run(QStringLiteral("pdfinfo"), { fileName });
}

int PdfReader::pageCount() const
{
    const QRegularExpression pages(QStringLiteral("^Pages:\\s+(\\d+)$"),
                                   QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = pages.match(info());
    // For "Pages:   3" the capture gives 3; without such a line, for instance when pdfinfo fails,
    // the count is 0.
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

QStringList PdfReader::pages() const
{
    // NFKC turns a ligature such as "ﬁ" into "f" and "i"; each page is the text before a form
    // feed.
    QStringList pages = run(QStringLiteral("pdftotext"), { QStringLiteral("-layout"), fileName,
                                                          QStringLiteral("-") })
                            .normalized(QString::NormalizationForm_KC)
                            .split(QLatin1Char('\f'));
    // The tool ends the last page with a form feed too.
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    // When the tool fails, the empty output splits into one empty piece, which the check above
    // drops, so the result is an empty list.
    return pages;
}

QList<PdfReader::Word> PdfReader::words() const
{
    // An empty list is never cached, so a failed or wordless read runs the tool again on the next
    // call.
    if (!wordCache.isEmpty())
        return wordCache;
    const QString html = run(QStringLiteral("pdftotext"), { QStringLiteral("-bbox"), fileName,
                                                           QStringLiteral("-") });
    // The alternation also matches each page's opening tag; counting those gives the words page
    // numbers that start at 1.
    const QRegularExpression tag(QStringLiteral(
        "<page |<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
    QList<Word> words;
    int page = 0;
    auto it = tag.globalMatch(html);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        if (match.captured(0) == QLatin1String("<page ")) {
            ++page;
            continue;
        }
        Word word;
        word.page = page;
        // The tool writes word text HTML-escaped; the fragment turns entities such as &amp; back
        // into characters.
        word.text = QTextDocumentFragment::fromHtml(match.captured(5)).toPlainText().normalized(
            QString::NormalizationForm_KC);
        word.box = QRectF(QPointF(match.captured(1).toDouble(), match.captured(2).toDouble()),
                          QPointF(match.captured(3).toDouble(), match.captured(4).toDouble()));
        words << word;
    }
    wordCache = words;
    return words;
}

PdfReader::Word PdfReader::find(const QString& phrase, int page) const
{
    const QStringList wanted = phrase.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QList<Word> all = words();
    // For "Total due" on page 2, the scan looks for an index i where words i and i+1 read "Total"
    // and "due". The page filter tests only the first word, and the inner loop requires the rest
    // to be on that word's page.
    for (int i = 0; i + wanted.size() <= all.size(); ++i) {
        if (page > 0 && all.at(i).page != page)
            continue;
        bool same = true;
        QRectF box;
        for (int k = 0; k < wanted.size() && same; ++k) {
            const Word& word = all.at(i + k);
            same = word.page == all.at(i).page && word.text == wanted.at(k);
            // The box grows to the union of the matched words' boxes, so it spans the whole
            // phrase.
            box = box.isNull() ? word.box : box.united(word.box);
        }
        if (same) {
            Word found = all.at(i);
            found.text = phrase;
            found.box = box;
            return found;
        }
    }
    return Word();
}

QList<PdfReader::Image> PdfReader::images() const
{
    const QStringList lines = run(QStringLiteral("pdfimages"), { QStringLiteral("-list"), fileName })
                                  .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QList<Image> images;
    // Columns: page num type width height color comp bpc enc interp object ID x-ppi y-ppi ...
    for (const QString& line : lines.mid(2)) {
        const QStringList columns = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (columns.size() < 14 || columns.at(2) != QLatin1String("image"))
            continue;
        Image image;
        image.page = columns.at(0).toInt();
        image.pixels = QSize(columns.at(3).toInt(), columns.at(4).toInt());
        image.xPpi = columns.at(12).toInt();
        image.yPpi = columns.at(13).toInt();
        images << image;
    }
    return images;
}

QStringList PdfReader::writePngPages(const QString& prefix, int dpi) const
{
    const QFileInfo target(prefix);
    QDir folder = target.dir();
    // Pictures left by an earlier call with the same prefix are removed first, so the listing
    // below holds only this run's pages.
    for (const QString& old : folder.entryList({ target.fileName() + QStringLiteral("-*.png") }))
        folder.remove(old);
    if (QProcess::execute(QStringLiteral("pdftoppm"), { QStringLiteral("-png"), QStringLiteral("-r"),
                                                        QString::number(dpi), fileName, prefix })
        != 0)
        return QStringList();
    QStringList written;
    for (const QString& name : folder.entryList({ target.fileName() + QStringLiteral("-*.png") },
                                                QDir::Files, QDir::Name))
        written << folder.filePath(name);
    return written;
}
