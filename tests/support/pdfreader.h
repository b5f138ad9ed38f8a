#ifndef PDFREADER_H
#define PDFREADER_H

#include <QList>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QStringList>

// A PDF read back with poppler's command-line tools, as a person would see it.
// Texts come in compatibility form, so that ligatures read as their letters.
class PdfReader
{
public:
    // One word with its box in points, from the page's top left.
    struct Word
    {
        int page = 0;               // 1-based
        QString text;
        QRectF box;
    };

    // One image as placed on a page (pdfimages -list); its drawn size in
    // inches is its pixel size divided by its resolution.
    struct Image
    {
        int page = 0;
        QSize pixels;
        int xPpi = 0;
        int yPpi = 0;
    };

    explicit PdfReader(const QString& fileName);

    // pdfinfo's output; empty when the tool fails.
    QString info() const;
    int pageCount() const;
    // The text of each page with its layout kept (pdftotext -layout).
    QStringList pages() const;
    // Every word with its box (pdftotext -bbox), read at the first call.
    QList<Word> words() const;
    // The words of one line of text as they follow each other on a page:
    // the first word whose text starts a run matching the given words in
    // order. A null box when there is none.
    Word find(const QString& phrase, int page = 0) const;
    // The images placed on the pages, without their transparency masks.
    QList<Image> images() const;
    // Writes each page as "PREFIX-N.png" (pdftoppm at the given resolution);
    // the files written, or an empty list when the tool fails.
    QStringList writePngPages(const QString& prefix, int dpi = 100) const;

    // Runs a tool; its standard output, or an empty string when it fails.
    static QString run(const QString& tool, const QStringList& arguments);

private:
    QString fileName;
    mutable QList<Word> wordCache;    // read once: the file does not change under a reader
};

#endif // PDFREADER_H
