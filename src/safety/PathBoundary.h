#pragma once
// A folder that the agent's file actions may touch, and the verdict for any path:
// accepted with its canonical form, or refused with a reason the user can read.
// "~", ".", ".." and symbolic links are resolved before comparing, so a link inside
// the folder cannot lead a write elsewhere; system folders, other volumes and the
// inside of application bundles are refused whatever the folder. Validation reads the
// file system each time it is asked, so callers check again right before acting.
// A plain value; any thread.
#include <QString>

#include <expected>

namespace orv {

class PathBoundary {
public:
    struct Violation {
        enum class Kind { outsideBoundary, escapesThroughSymlink, systemLocation, unexpectedVolume,
                          insideApplicationBundle };
        Kind kind = Kind::outsideBoundary;
        QString path;   // as handed to validate()
        QString detail; // the boundary (outsideBoundary) or the link's target (escapesThroughSymlink)

        QString errorDescription() const;
        bool operator==(const Violation &) const = default;
    };

    // `root` is made canonical here.
    explicit PathBoundary(const QString &root, bool allowsExternalVolumes = false);

    const QString &root() const { return m_root; }
    bool allowsExternalVolumes() const { return m_allowsExternalVolumes; }

    [[nodiscard]] std::expected<QString, Violation> validate(const QString &path) const;

    // "~" expanded, made absolute, cleaned; the existing part's links resolved and the
    // names that do not exist yet appended again.
    [[nodiscard]] static QString canonical(const QString &path);

    bool operator==(const PathBoundary &) const = default;

private:
    QString m_root;
    bool m_allowsExternalVolumes = false;
};

} // namespace orv
