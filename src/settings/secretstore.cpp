/*
 * Keeps secrets either in the desktop keyring, reached through QtKeychain, or in a hash that lasts
 * for the run. The keyring store runs each job synchronously under a local event loop with a time
 * limit. After its first real failure it serves every later read and write from an in-memory
 * store, and it reports itself as not persistent from then on. MakeSystemSecretStore picks the
 * in-memory store when no session bus address is set.
 */
#include "settings/secretstore.h"

#include "catalog/appinfo.h"

#include <QEventLoop>
#include <QTimer>

#include <qt6keychain/keychain.h>

namespace vgc {

std::optional<QString> MemorySecretStore::read(const QString &key)
{
    const auto it = m_values.constFind(key);
    // A key never written, or written empty, gives std::nullopt.
    if (it == m_values.cend())
        return std::nullopt;
    return *it;
}

bool MemorySecretStore::write(const QString &key, const QString &value)
{
    // An empty value removes the key instead of storing an empty text; memory never fails, so this
    // always returns true.
    if (value.isEmpty())
        m_values.remove(key);
    else
        m_values.insert(key, value);
    return true;
}

namespace {

// m_failed decides the backend: false means the keyring, true means m_memory for the rest of the
// object's life.
class KeychainSecretStore : public SecretStore
{
public:
    bool persistent() const override { return !m_failed; }

    std::optional<QString> read(const QString &key) override
    {
        // After a failure, values that were only in the keyring are not available; only what was
        // written to memory since can be read back.
        if (m_failed)
            return m_memory.read(key);
        auto *job = new QKeychain::ReadPasswordJob(service());
        job->setKey(key);
        const Outcome r = run(job);
        if (r.error == QKeychain::NoError)
            return r.text;
        // A missing entry is a normal answer and does not count as a failure.
        if (r.error == QKeychain::EntryNotFound)
            return std::nullopt;
        // Any other error, including a timeout (which leaves OtherError), switches the store to
        // memory.
        m_failed = true;
        return m_memory.read(key);
    }

    bool write(const QString &key, const QString &value) override
    {
        if (!m_failed) {
            QKeychain::Job *job = nullptr;
            if (value.isEmpty()) {
                job = new QKeychain::DeletePasswordJob(service());
            } else {
                auto *w = new QKeychain::WritePasswordJob(service());
                w->setTextData(value);
                job = w;
            }
            job->setKey(key);
            const Outcome r = run(job);
            // Deleting an entry that does not exist still counts as success.
            if (r.error == QKeychain::NoError || (value.isEmpty() && r.error == QKeychain::EntryNotFound))
                return true;
            m_failed = true;
        }
        // The value is still kept for the run, but false tells the caller it will not survive;
        // every write after a failure returns false this way.
        m_memory.write(key, value);
        return false;
    }

private:
    struct Outcome
    {
        QKeychain::Error error = QKeychain::OtherError; // stays so when the keyring does not answer
        QString text;
    };

    static QString service() { return ProgramName(); }

    // Jobs report through a signal and delete themselves afterwards. Wait for the signal, but
    // never hang the program on a keyring that does not answer: the context object then goes,
    // and with it the connection.
    static Outcome run(QKeychain::Job *job)
    {
        Outcome outcome;
        bool done = false;
        QEventLoop loop;
        // The lambda captures locals by reference; using the loop as context object cuts the
        // connection when the loop goes, so a late finished signal never touches dead locals.
        QObject::connect(job, &QKeychain::Job::finished, &loop, [&](QKeychain::Job *j) {
            outcome.error = j->error();
            if (auto *r = qobject_cast<QKeychain::ReadPasswordJob *>(j))
                outcome.text = r->textData();
            done = true;
            loop.quit();
        });
        // A 15-second limit; if it expires, outcome keeps OtherError.
        QTimer::singleShot(15000, &loop, &QEventLoop::quit);
        job->start();
        // A job that finishes inside start() has already set done, and loop.exec() would then wait
        // for the timeout.
        if (!done)
            loop.exec();
        return outcome;
    }

    MemorySecretStore m_memory;
    bool m_failed = false;
};

} // namespace

std::unique_ptr<SecretStore> MakeSystemSecretStore()
{
    // Without a session bus address there is no keyring service to reach, so memory is used from
    // the start.
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return std::make_unique<MemorySecretStore>();
    return std::make_unique<KeychainSecretStore>();
}

} // namespace vgc
