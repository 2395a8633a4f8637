#pragma once

#include "platform/TypingHolding.h"

#include <QString>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>

namespace tovarine::test {

/// Hands out holds that note, when taken and when ended, what `progress` says was done
/// by then; can be told to refuse.
class RecordingTypingHolding final : public TypingHolding {
public:
    struct Hold {
        QString takenAfter;
        QString endedAfter;
        bool ended = false;
        bool retyped = false;
        /// Renewals before it ended.
        int renewals = 0;
    };

    /// What the expansion has done so far, as the test words it.
    std::function<QString()> progress = [] { return QString(); };
    /// Characters each hold reports as typed before it.
    int charactersBeforeHold = 0;
    /// What each hold's release says became of the typing it kept.
    HeldTyping outcome = HeldTyping::Typed;
    /// How long each hold says it lasts from now at the most.
    std::function<std::chrono::milliseconds()> timeLeft = [] { return std::chrono::milliseconds(3000); };
    /// Whether each hold says it refused a key of ours; never when unset.
    std::function<bool()> refusesKeys;
    /// Thrown by every later `holdTyping`.
    std::exception_ptr failure;
    std::shared_ptr<Hold> last;

    std::unique_ptr<TypingHold> holdTyping() override
    {
        if (failure)
            std::rethrow_exception(failure);
        last = std::make_shared<Hold>();
        last->takenAfter = progress();
        return std::make_unique<Recorded>(*this, last);
    }

private:
    class Recorded final : public TypingHold {
    public:
        Recorded(const RecordingTypingHolding& owner, std::shared_ptr<Hold> hold)
            : m_owner(owner)
            , m_hold(std::move(hold))
        {
        }
        ~Recorded() override { release(); }
        HeldTyping release() override
        {
            if (!m_hold->ended) {
                m_hold->endedAfter = m_owner.progress();
                m_hold->ended = true;
            }
            return m_owner.outcome;
        }
        std::chrono::milliseconds timeLeft() const override { return m_owner.timeLeft(); }
        void renew() override
        {
            if (!m_hold->ended)
                ++m_hold->renewals;
        }
        int charactersBeforeHold() const override { return m_owner.charactersBeforeHold; }
        void retypeCharactersBeforeHold() override { m_hold->retyped = true; }
        bool refusedKeys() const override { return m_owner.refusesKeys && m_owner.refusesKeys(); }

    private:
        const RecordingTypingHolding& m_owner;
        std::shared_ptr<Hold> m_hold;
    };
};

} // namespace tovarine::test
