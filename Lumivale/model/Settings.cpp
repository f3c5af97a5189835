/*
 * Reads and writes preferences through one QSettings object, announcing each write with
 * valueChanged. The typed readers check the stored type themselves instead of relying on
 * QVariant's conversions, because the file format may hand a value back as text. They differ in
 * strictness: boolValue() and text() report a mismatch as none, while boolReading() and textList()
 * fall back to false or an empty list.
 */
#include "model/Settings.h"

#include "support/AppPaths.h"

namespace lumivale {

Settings::Settings()
    : settings_(std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, AppPaths::folderName(),
                                            AppPaths::folderName())) {}

Settings::Settings(const QString& path) : settings_(std::make_unique<QSettings>(path, QSettings::IniFormat)) {}

Settings::~Settings() = default;

QVariant Settings::value(const QString& key) const { return settings_->value(key); }

bool Settings::contains(const QString& key) const { return settings_->contains(key); }

void Settings::setValue(const QString& key, const QVariant& value) {
    // Stored before the signal, so a listener that reads the key gets the new value. The signal
    // comes even when the value is unchanged.
    settings_->setValue(key, value);
    Q_EMIT valueChanged(key);
}

void Settings::remove(const QString& key) {
    settings_->remove(key);
    Q_EMIT valueChanged(key);
}

std::optional<bool> Settings::boolValue(const QString& key) const {
    const QVariant v = settings_->value(key);
    if (v.typeId() == QMetaType::Bool) return v.toBool();
    // The match is exact: "True" or "1" gives none here, though boolReading() accepts both.
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString();
        if (s == QLatin1String("true")) return true;
        if (s == QLatin1String("false")) return false;
    }
    return std::nullopt;
}

bool Settings::boolReading(const QString& key) const {
    const QVariant v = settings_->value(key);
    switch (v.typeId()) {
    case QMetaType::Bool: return v.toBool();
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong: return v.toLongLong() != 0;
    case QMetaType::Double: return v.toDouble() != 0;
    case QMetaType::QString: {
        // Trimmed and lowercased first, so " YES " is true.
        const QString s = v.toString().trimmed().toLower();
        if (s == QLatin1String("true") || s == QLatin1String("yes")) return true;
        bool ok = false;
        const qlonglong n = s.toLongLong(&ok);
        // toLongLong() clears ok for text that is no whole number. "2" is true; "0" and "off" are
        // false.
        return ok && n != 0;
    }
    default: return false;
    }
}

std::optional<QString> Settings::text(const QString& key) const {
    const QVariant v = settings_->value(key);
    if (v.typeId() == QMetaType::QString) return v.toString();
    return std::nullopt;
}

QStringList Settings::textList(const QString& key) const {
    const QVariant v = settings_->value(key);
    switch (v.typeId()) {
    case QMetaType::QString: return {v.toString()};
    case QMetaType::QStringList: return v.toStringList();
    case QMetaType::QVariantList: {
        QStringList list;
        for (const QVariant& item : v.toList()) {
            // One item of another type rejects the whole list, not just that item.
            if (item.typeId() != QMetaType::QString) return {};
            list.append(item.toString());
        }
        return list;
    }
    default: return {};
    }
}

void Settings::sync() { settings_->sync(); }

} // namespace lumivale
