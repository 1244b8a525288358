#include <QTest>
class RandomTest : public QObject { Q_OBJECT };
QTEST_MAIN(RandomTest)
#include "tst_random.moc"
