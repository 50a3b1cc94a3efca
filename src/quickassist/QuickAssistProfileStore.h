#pragma once
// What the user taught Quick Assist about themselves: a personal writing style,
// guidance per application, custom actions, replacement instructions of the built-in
// actions and replacement texts of the follow-up chips, in quick-assist-profile.json
// of the base folder. The style and the source application's profile become a prompt
// block of every request.
//
// A file that cannot be decoded is left untouched and never written in this run (the
// store writer tells the user); changes then live in memory only. GUI thread.
#include "models/QuickAssistAction.h"
#include "quickassist/QuickAssistFraming.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <memory>
#include <optional>

namespace orv {

class StoreWriter;

struct QuickAssistAppProfile {
    QString bundleID;
    QString displayName;
    QString guidance;
    bool operator==(const QuickAssistAppProfile &) const = default;
};

struct QuickAssistCustomAction {
    QUuid id = QUuid::createUuid();
    QString name;
    QString objective;
    QStringList appBundleIDs; // empty: every application
    bool isFavorite = false;
    bool operator==(const QuickAssistCustomAction &) const = default;
};

struct QuickAssistFollowUpOverride {
    std::optional<QString> label;
    std::optional<QString> instruction;
    bool operator==(const QuickAssistFollowUpOverride &) const = default;
};

class QuickAssistProfileStore : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype kMaxGuidance = 1000;
    static constexpr qsizetype kMaxStyle = 1000;
    static constexpr qsizetype kMaxActionName = 60;
    static constexpr qsizetype kMaxInstruction = 4000;
    static constexpr qsizetype kMaxChipLabel = 40;

    // Loads `directory`/quick-assist-profile.json once; creates the folder when missing.
    QuickAssistProfileStore(const QString &directory, StoreWriter &writer, QObject *parent = nullptr);
    ~QuickAssistProfileStore() override;

    QString filePath() const;
    bool fileIsUnreadable() const;

    const QString &personalStyle() const;
    const QList<QuickAssistAppProfile> &appProfiles() const;
    const QList<QuickAssistCustomAction> &customActions() const;
    const QMap<QString, QString> &actionInstructionOverrides() const;
    const QMap<QString, QuickAssistFollowUpOverride> &followUpOverrides() const;

    std::optional<QuickAssistAppProfile> profile(const std::optional<QString> &bundleID) const;
    void setProfile(const QuickAssistAppProfile &profile);
    void removeProfile(const QString &bundleID);

    QList<QuickAssistCustomAction> actions(const std::optional<QString> &bundleID) const;
    void upsert(const QuickAssistCustomAction &action);
    void deleteAction(const QUuid &id);

    QString resolvedInstruction(QuickAssistAction action) const;
    bool hasCustomInstruction(QuickAssistAction action) const;
    void setInstruction(const QString &text, QuickAssistAction action);
    void resetInstruction(QuickAssistAction action);

    QuickAssistFollowUp resolved(const QuickAssistFollowUp &chip) const;
    bool hasCustomFollowUp(const QString &id) const;
    void setFollowUp(const QString &id, const QString &label, const QString &instruction,
                     const QuickAssistFollowUp &factory);
    void resetFollowUp(const QString &id);

    void setPersonalStyle(const QString &style);
    QString promptBlock(const std::optional<QString> &bundleID, const std::optional<QString> &appName) const;

Q_SIGNALS:
    void changed();

private:
    void save();
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace orv
