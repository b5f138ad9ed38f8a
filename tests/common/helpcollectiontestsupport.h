#ifndef HELPCOLLECTIONTESTSUPPORT_H
#define HELPCOLLECTIONTESTSUPPORT_H

// Reads a help collection through Qt's help engine, as the help viewer does.

#include <QHelpEngineCore>
#include <QHelpLink>
#include <QMetaEnum>
#include <QString>
#include <QStringList>
#include <QUrl>

// What is wrong with the collection: it must hold exactly the documentation
// of the namespace, its index page, and for each key of the help identifiers
// one page of that documentation (with the anchor it names). Empty when all
// is well.
inline QString helpCollectionFaults(const QString& collectionFile, const QString& helpNamespace,
                                    const QMetaEnum& identifiers)
{
    QHelpEngineCore engine(collectionFile);
    if (!engine.setupData())
        return engine.error();
    if (engine.registeredDocumentations() != QStringList{ helpNamespace })
        return QStringLiteral("registered: ") + engine.registeredDocumentations().join(QLatin1Char(' '));
    const QUrl index(QStringLiteral("qthelp://%1/doc/index.html").arg(helpNamespace));
    if (!engine.fileData(index).contains("<h1>"))
        return QStringLiteral("no index page");

    for (int i = 0; i < identifiers.keyCount(); ++i) {
        const QString key = QLatin1String(identifiers.key(i));
        const QList<QHelpLink> links = engine.documentsForIdentifier(key);
        if (links.size() != 1)
            return key + QStringLiteral(": %1 pages").arg(links.size());
        QUrl page = links.first().url;
        if (page.host() != helpNamespace || !page.path().startsWith(QLatin1String("/doc/")))
            return key + QStringLiteral(": ") + page.toString();
        const QString anchor = page.fragment();
        page.setFragment(QString());
        const QByteArray html = engine.fileData(page);
        if (html.isEmpty())
            return key + QStringLiteral(": empty page ") + page.toString();
        // An anchor names a heading or paragraph of the page.
        if (!anchor.isEmpty() && !html.contains("id=\"" + anchor.toLatin1() + "\""))
            return key + QStringLiteral(": no anchor ") + anchor;
    }
    return QString();
}

#endif // HELPCOLLECTIONTESTSUPPORT_H
