#include "ctrldriver.h"

#include <QCoreApplication>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("ZOLT"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("zolt.com"));
    QCoreApplication::setApplicationName(QStringLiteral("OrvProClient"));
    return runCtrl(QCoreApplication::arguments());
}
