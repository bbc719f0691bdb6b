/*
 * Gives Qt the process-wide names that a default-constructed QSettings uses.
 */
#include "common/Application.h"

#include <QCoreApplication>

void setApplicationIdentity()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Pelicanpost"));
    QCoreApplication::setApplicationName(QStringLiteral("Pelicanpost"));
}
