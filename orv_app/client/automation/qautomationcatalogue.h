#pragma once
// Method facts shared by the request log and the documentation methods.

#include <QString>

// True for the methods that change nothing (a test on the name).
bool isReadOnlyMethod(const QString& method);

#include "automation/qautomationcontract.h"

#include <QList>

// The catalogue contracts in their fixed order, each with its permission errors.
QList<MethodContract> buildContractList();
// Whether some contract declares `field` of `method` as an array type: the
// members that may carry a list of two or more values.
bool contractDeclaresList(const QString& method, const QString& field);
