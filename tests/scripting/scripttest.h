#pragma once

// A scripted front end for runs in tests: answers come from queues, everything shown is kept.

#include "scripting/scriptui.h"

#include <QDateTime>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QMap>
#include <QStringList>

#include <functional>
#include <ostream>

// Readable QString values in failure messages.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace vgc::test {

// Every file below `root` with its bytes, time and link target, to show that nothing was written.
inline QMap<QString, QString> snapshot(const QString &root)
{
    QMap<QString, QString> files;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo fi(it.next());
        QFile f(fi.filePath());
        const QByteArray bytes = !fi.isSymLink() && fi.isFile() && f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        // A folder's time changes with its entries, which are listed anyway.
        const qint64 time = fi.isDir() ? 0 : fi.lastModified().toMSecsSinceEpoch();
        files.insert(fi.filePath(), QString::fromLatin1(bytes.toBase64()) + u' ' + QString::number(time) + u' ' + fi.symLinkTarget());
    }
    return files;
}

struct FakeUi : ScriptUi
{
    QStringList messages, errors, warnings;
    QList<ResultsAnswer> answers; // review answers in order; SaveAll when empty
    bool rememberChoice = false;
    int reviews = 0;
    bool abortBatch = false;
    int batchQuestions = 0;
    bool agree = true;
    int licenseQuestions = 0;
    bool yes = true;
    QString inputValue;
    bool inputOk = true;
    int pickIndex = 0;      // which entry pickTree and pickList choose; -1 cancels
    QStringList pickTexts;  // what pickList was given
    std::function<void(int)> onGame;
    QStringList reviewCaptions;

    void showMessage(MessageKind kind, const QString &text) override
    {
        (kind == MessageKind::Error ? errors : kind == MessageKind::Warning ? warnings : messages) << text;
    }
    bool askOkCancel(const QString &) override { return yes; }
    bool askYesNo(const QString &) override { return yes; }
    bool askAbortBatch(const QString &) override
    {
        ++batchQuestions;
        return abortBatch;
    }
    bool input(const QString &, const QString &, QString &value) override
    {
        if (inputOk)
            value = inputValue;
        return inputOk;
    }
    bool acceptLicense(const QString &, const QString &) override
    {
        ++licenseQuestions;
        return agree;
    }
    bool pickTree(const PickTree &tree, QString &address) override
    {
        QStringList addresses;
        for (const PickTreeNode &n : tree.Nodes()) {
            if (!n.Address.isEmpty())
                addresses << n.Address;
            for (const PickTreeNode &c : n.Children)
                addresses << c.Address;
        }
        if (pickIndex < 0 || pickIndex >= addresses.size())
            return false;
        address = addresses[pickIndex];
        return true;
    }
    bool pickList(const QString &, const QStringList &texts, QString &selected) override
    {
        pickTexts = texts;
        if (pickIndex < 0 || pickIndex >= texts.size())
            return false;
        selected = texts[pickIndex];
        return true;
    }
    ReviewReply review(const ReviewRequest &request) override
    {
        ++reviews;
        reviewCaptions << request.Caption;
        ReviewReply r;
        for (const ReviewRow &row : request.Rows)
            r.Checked << row.Checked;
        r.Answer = answers.isEmpty() ? ResultsAnswer::SaveAll : answers.takeFirst();
        r.RememberChoice = rememberChoice;
        return r;
    }
    void gameStarted(int index, int, const Game &) override
    {
        if (onGame)
            onGame(index);
    }
    void downloadStarted(const QString &, bool) override {}
    void downloadProgress(const QString &, qint64) override {}
    void downloadFinished() override {}
    void downloadError(const QString &message) override { errors << message; }
};

} // namespace vgc::test
