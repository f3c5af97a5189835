#pragma once

#include <QObject>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <optional>

namespace lumivale {

// The user's settings (the library preferences, the remembered scope, autoAdvance, writeSidecars ...):
// an observable store over QSettings. Every write announces its key. QSettings' native format on Linux
// reads values back as text, so the readers below take "true" and "false" for a Bool. UI thread only.
class Settings : public QObject {
    Q_OBJECT
public:
    // The user's own settings file.
    Settings();
    // A settings file of its own at path (an INI file), for tests and tools.
    explicit Settings(const QString& path);
    ~Settings() override;

    QVariant value(const QString& key) const;
    bool contains(const QString& key) const;
    void setValue(const QString& key, const QVariant& value);
    void remove(const QString& key);

    // The value when it is a Bool (or the text "true" or "false"); none otherwise.
    std::optional<bool> boolValue(const QString& key) const;
    // The lenient Bool reading: a Bool, a number other than 0, or the text "true", "yes" or a non-zero number
    // (case ignored) is true; anything else, a missing key included, is false.
    bool boolReading(const QString& key) const;
    // The value when it is text; none when missing or of another type.
    std::optional<QString> text(const QString& key) const;
    // The value as a list of texts. The INI form writes a one-item list as plain text, so a text reads as a
    // one-item list; a missing key, a list holding anything but texts, or any other value reads as empty.
    QStringList textList(const QString& key) const;

    // Writes pending changes to disk.
    void sync();

Q_SIGNALS:
    void valueChanged(const QString& key);

private:
    std::unique_ptr<QSettings> settings_;
};

} // namespace lumivale
