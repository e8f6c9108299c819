// docs.index, docs.guide and docs.method over the contract catalogue.
#include "automation/qautomationcatalogue.h"
#include "automation/qautomationserver.h"

void QAutomationServer::registerDocsHandlers() {}
