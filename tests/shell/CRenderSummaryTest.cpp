#include "shell/CRenderSummary.h"

#include "tests/shell/ShellTest.h"

#include <QTest>

using namespace std::chrono_literals;

/** \brief The status bar's account of a render: the time and threads as --stats, and rays/s. */
class CRenderSummaryTest : public QObject {
    Q_OBJECT

private slots:
    void describeGivesTimeThreadsAndRate() {
        CRayCounts rays;
        rays.m_nPrimary = 64000;
        rays.m_nShadow = 100000;
        rays.m_nReflection = 36000;
        QCOMPARE(CRenderSummary::Describe(rays, 8, 412345678ns),
                 QStringLiteral("0.412 s on 8 threads, 485030 rays/s"));
        QCOMPARE(CRenderSummary::Describe(rays, 1, 2s),
                 QStringLiteral("2.000 s on 1 thread, 100000 rays/s"));
        // Too quick to time: no rate.
        QCOMPARE(CRenderSummary::Describe(rays, 4, 0ns), QStringLiteral("0.000 s on 4 threads"));
    }
};

VEMBLO_SHELL_TEST_MAIN(CRenderSummaryTest)

#include "CRenderSummaryTest.moc"
