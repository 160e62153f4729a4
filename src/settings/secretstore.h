#pragma once

#include <QHash>
#include <QString>

#include <memory>
#include <optional>

namespace vgc {

// Where secrets such as the proxy password are kept: the system keyring, or memory for the run
// when no keyring service is reachable.
class SecretStore
{
public:
    virtual ~SecretStore() = default;
    // Whether what is written survives the run.
    virtual bool persistent() const = 0;
    // Nothing stored gives std::nullopt.
    virtual std::optional<QString> read(const QString &key) = 0;
    // An empty value removes the entry. False when the value could not be kept.
    virtual bool write(const QString &key, const QString &value) = 0;
};

// Keeps secrets for the run only.
class MemorySecretStore : public SecretStore
{
public:
    bool persistent() const override { return false; }
    std::optional<QString> read(const QString &key) override;
    bool write(const QString &key, const QString &value) override;

private:
    QHash<QString, QString> m_values;
};

// The system keyring when a session bus is there, memory for the run otherwise. The keyring
// store drops to memory for the rest of the run after its first failure.
std::unique_ptr<SecretStore> MakeSystemSecretStore();

} // namespace vgc
