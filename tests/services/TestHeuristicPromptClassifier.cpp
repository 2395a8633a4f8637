/*
 * Runs HeuristicPromptClassifier over a table of texts and compares the verdict and the confidence
 * it returns for each. Most rows are padded to just above the minimum length, so that their
 * markers decide the outcome rather than their size. A role marker adds 2 points, while an action,
 * a list marker, a template bracket and a model name add 1 each, and 3 points make a prompt. A
 * separate test checks how length is counted.
 */
#include "services/HeuristicPromptClassifier.h"

#include <QTest>

using namespace tovarine;

namespace {

/// `text` followed by filler words ("lorem" scores nothing) up to `length` UTF-16 units.
QString padded(QString text, qsizetype length)
{
    // The filler is added in steps of six units and usually overshoots, so the final cut makes the
    // length exact. A text already longer than the requested length is cut as well, which could
    // remove its markers.
    while (text.size() < length)
        text += QStringLiteral(" lorem");
    return text.left(length);
}

} // namespace

class TestHeuristicPromptClassifier final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void classify_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("isPrompt");
        // A rejected text reports 0.0 whatever it scored. An accepted one gets score * 0.1 + 0.55,
        // capped at 0.95: 3 gives 0.85, 4 gives 0.95, and 6 would give 1.15 without the cap.
        QTest::addColumn<double>("confidence");

        const QString roles = QStringLiteral("system: user: assistant: you are act as");
        QTest::newRow("79 characters of role markers and actions")
            << padded(roles + QStringLiteral(" summarize chatgpt"), 79) << false << 0.0;
        QTest::newRow("the same at 80 characters")
            << padded(roles + QStringLiteral(" summarize chatgpt"), 80) << true << 0.95;
        QTest::newRow("role then action scores 3")
            << padded(QStringLiteral("You are a careful editor. Summarize the following meeting notes"), 90) << true
            << 0.8500000000000001;
        QTest::newRow("role alone scores 2") << padded(QStringLiteral("You are a careful editor."), 90) << false << 0.0;
        QTest::newRow("bare link") << QStringLiteral("https://example.com/") + QString(70, QLatin1Char('a')) +
                                          QStringLiteral("?q=you+are+summarize+chatgpt+{{x}}")
                                   << false << 0.0;
        QTest::newRow("a link with spaces is text")
            << padded(QStringLiteral("https://x.example you are to summarize this"), 90) << true << 0.8500000000000001;
        QTest::newRow("token of 120 characters")
            << QString(40, QLatin1Char('a')) + QStringLiteral("-_=.") + QString(76, QLatin1Char('9')) << false << 0.0;
        // Here `role:` gives 2, the braces 1 and the action 1, so 4 points reach 0.95. The braces
        // keep the unbroken run from being dismissed as a token.
        QTest::newRow("token-like run with a symbol is text")
            << QStringLiteral("role:") + QString(70, QLatin1Char('a')) + QStringLiteral("{{summarize}}") << true
            << 0.95;
        QTest::newRow("list marker needs a line break")
            << padded(QStringLiteral("You are the reviewer - check # items"), 90) << false << 0.0;
        QTest::newRow("list marker on several lines")
            << padded(QStringLiteral("You are the reviewer\n- check # items"), 90) << true << 0.8500000000000001;
        QTest::newRow("model name in any case")
            << padded(QStringLiteral("Task: CHATGPT should look at these"), 90) << true << 0.8500000000000001;
        // One point for the model words and one for the braces make 2. Counting `llm` and `prompt`
        // separately would reach 3 and turn the verdict.
        QTest::newRow("llm and prompt count once")
            << padded(QStringLiteral("This llm prompt template {{name}}"), 90) << false << 0.0;
        QTest::newRow("template brackets")
            << padded(QStringLiteral("Context: [[document]] goes here"), 90) << true << 0.8500000000000001;
        QTest::newRow("colons before a role marker")
            << padded(QStringLiteral("At 10:30, 3:1 odds: then Output: summarize it"), 90) << true
            << 0.8500000000000001;
        QTest::newRow("role marker ending a longer word")
            << padded(QStringLiteral("Superuser: write a note"), 90) << true << 0.8500000000000001;
        // Untrimmed, this is 2 + 78 + 4 = 84 units with line breaks near a `#`; trimmed, it is 78
        // units on a single line.
        QTest::newRow("blank lines around do not count")
            << QStringLiteral("\n\n") + padded(QStringLiteral("You are #1"), 78) + QStringLiteral("\n\n  ") << false
            << 0.0;
        QTest::newRow("markers between other scripts")
            << padded(QStringLiteral("Résumé Ärger 日本語 you are naïve — summarize ÉTÉ"), 90) << true
            << 0.8500000000000001;
        QTest::newRow("every item scores 6")
            << padded(QStringLiteral("You are {{bot}}. Write a list of steps\n1. prompt"), 90) << true << 0.95;
    }

    void classify()
    {
        QFETCH(QString, text);
        QFETCH(bool, isPrompt);
        QFETCH(double, confidence);
        const PromptClassification result = HeuristicPromptClassifier().classify(text);
        QCOMPARE(result.isPrompt, isPrompt);
        // Exact: a score of 3 must give the double 3 * 0.1 + 0.55, not the one nearest 0.85.
        QVERIFY2(result.confidence == confidence, qPrintable(QString::number(result.confidence, 'g', 17)));
    }

    void charactersAreUserPerceived()
    {
        // 79 characters, each an e with a combining accent: 158 UTF-16 units, still too short.
        QString accented;
        for (int i = 0; i < 79; ++i)
            accented += QStringLiteral("e\u0301");
        // The prefix has 21 characters, so 58 accented pairs make 79 and 59 make 80. Doubling the
        // count keeps `left` from splitting a pair.
        const QString prompt = QStringLiteral("you are to summarize ");
        QVERIFY(!HeuristicPromptClassifier().classify(prompt + accented.left(2 * (79 - prompt.size()))).isPrompt);
        QVERIFY(HeuristicPromptClassifier().classify(prompt + accented.left(2 * (80 - prompt.size()))).isPrompt);
    }
};

QTEST_GUILESS_MAIN(TestHeuristicPromptClassifier)
#include "TestHeuristicPromptClassifier.moc"
