#pragma once

#include "model/ClipKind.h"
#include "model/Identifiers.h"
#include "model/UserClipCategory.h"

#include <QList>
#include <QString>

#include <optional>

// Moving and ordering clips among categories, and the user's own categories. Every
// operation throws `PrivacySafeError`: its own invalidState code below, or what the
// repository throws, unchanged ("category-missing", "clip-missing", the name codes,
// database failures). A failed operation publishes nothing.
namespace tovarine {

class ClipRepository;
class ClipboardHistoryEventPublishing;
class UserClipCategoryRepository;

class CategoryServicing {
public:
    virtual ~CategoryServicing() = default;

    /// Puts a text clip, active or trashed, into the built-in `text` category. Fails
    /// with "move-incompatible-category" for any other destination, before reading the
    /// store, and "move-non-text-to-category" for a missing clip or one of another kind.
    virtual void moveClip(const ClipID& id, ClipCategory category) = 0;
    /// Puts an active clip of any kind into a user category. Fails with
    /// "move-unavailable-clip-to-category" for a missing or trashed clip.
    virtual void moveClip(const ClipID& id, const UserClipCategoryID& userCategory) = 0;
    /// Places a clip of the `text` category between two neighbours of its manual order
    /// (either may be absent). Fails with "reorder-incompatible-category" for another
    /// category and "reorder-non-category-clip" for a missing clip, one of another kind
    /// or one outside `text`.
    virtual void reorderClip(const ClipID& id, const std::optional<ClipID>& after, const std::optional<ClipID>& before,
                             ClipCategory category) = 0;
};

/// Publishes `updated` for the clip after each change.
class LocalCategoryService final : public CategoryServicing {
public:
    LocalCategoryService(ClipRepository& repository, ClipboardHistoryEventPublishing& eventPublisher)
        : m_repository(repository)
        , m_eventPublisher(eventPublisher)
    {
    }

    void moveClip(const ClipID& id, ClipCategory category) override;
    void moveClip(const ClipID& id, const UserClipCategoryID& userCategory) override;
    void reorderClip(const ClipID& id, const std::optional<ClipID>& after, const std::optional<ClipID>& before,
                     ClipCategory category) override;

private:
    ClipRepository& m_repository;
    ClipboardHistoryEventPublishing& m_eventPublisher;
};

/// Where there is no store: accepts every call and changes nothing.
class NoopCategoryService final : public CategoryServicing {
public:
    void moveClip(const ClipID&, ClipCategory) override {}
    void moveClip(const ClipID&, const UserClipCategoryID&) override {}
    void reorderClip(const ClipID&, const std::optional<ClipID>&, const std::optional<ClipID>&, ClipCategory) override
    {
    }
};

class UserClipCategoryServicing {
public:
    virtual ~UserClipCategoryServicing() = default;

    virtual QList<UserClipCategory> categories() = 0;
    /// A new category after the others. Fails with "category-name-empty",
    /// "category-name-too-long" or "category-name-duplicate".
    virtual UserClipCategory createCategory(const QString& name) = 0;
    /// Fails as `createCategory`, or with "category-missing".
    virtual UserClipCategory renameCategory(const UserClipCategoryID& id, const QString& name) = 0;
};

/// Creating and renaming categories announce nothing: no clip changes.
class LocalUserClipCategoryService final : public UserClipCategoryServicing {
public:
    LocalUserClipCategoryService(UserClipCategoryRepository& repository, ClipboardHistoryEventPublishing&)
        : m_repository(repository)
    {
    }

    QList<UserClipCategory> categories() override;
    UserClipCategory createCategory(const QString& name) override;
    UserClipCategory renameCategory(const UserClipCategoryID& id, const QString& name) override;

private:
    UserClipCategoryRepository& m_repository;
};

/// Where there is no store: no categories; creating and renaming check the name and
/// answer a category that is not stored (sort order 0, times now).
class NoopUserClipCategoryService final : public UserClipCategoryServicing {
public:
    QList<UserClipCategory> categories() override { return {}; }
    UserClipCategory createCategory(const QString& name) override;
    UserClipCategory renameCategory(const UserClipCategoryID& id, const QString& name) override;
};

} // namespace tovarine
