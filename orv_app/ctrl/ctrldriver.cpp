#include "ctrldriver.h"

#include "ctrlio.h"
#include "ctrloptions.h"
#include "helptexts.h"
#include "interactivemode.h"
#include "registrydiscovery.h"
#include "rpcrequest.h"
#include "rpctransport.h"

namespace {

bool isSecretBearing(const CtrlOptions& o, const RpcRequest& request)
{
    return request.method == QLatin1String("profile.login") || o.profileTwoStepAuth || !o.pinCode.isEmpty() ||
           o.passwordFromStdin || o.twoStepValueFromStdin || !o.password.isEmpty() || !o.twoStepValue.isEmpty();
}

void printWarnings(const CtrlOptions& o)
{
    if (o.passwordInArgv)
        printErrLine(QStringLiteral("[orv_ctrl] warning: -p is legacy and insecure; prefer --password-stdin"));
    if (o.twoStepValueInArgv)
        printErrLine(
            QStringLiteral("[orv_ctrl] warning: --two-step-value is legacy and insecure; prefer --two-step-value-stdin"));
    if (o.pinCodeInArgv)
        printErrLine(QStringLiteral(
            "[orv_ctrl] warning: --profile-pin-code leaks secrets in argv; prefer --profile-pin-code-stdin"));
}

} // namespace

int runCtrl(const QStringList& args)
{
    if (args.size() <= 1) {
        printUsage();
        return 1;
    }
    if (args.contains(QStringLiteral("--help-full"))) {
        printFullHelp();
        return 0;
    }
    CtrlOptions o;
    if (parseCtrlArguments(args, o) != 0) {
        if (o.json)
            printOutLine(QStringLiteral("{\"error\":\"INSTANCE_BAD_ARG\"}"));
        else
            printUsage();
        return -22;
    }

    const DiscoveryResult discovery = discoverRegistryInstances();
    if (!discovery.ok) {
        const int code = discovery.code == QLatin1String("REGISTRY_PROTOCOL_UNSUPPORTED") ? -38 : -35;
        printSelectionError(code, o.json);
        return code;
    }
    if (o.listInstances && !o.interactive) {
        printInstanceList(discovery.instances, o.json);
        return 0;
    }
    InstanceRecord instance;
    if (const int selected = selectRegistryInstance(discovery.instances, o, instance); selected != 0) {
        printSelectionError(selected, o.json);
        return selected;
    }
    if (o.interactive)
        return runInteractive(instance, o.json);

    printWarnings(o);
    if (!o.namesCommand()) {
        if (o.legacyCommand.isEmpty())
            return 0;
        printOutLine(o.json ? QStringLiteral("{\"error\":\"LEGACY_COMMAND_REMOVED\",\"message\":\"Raw-socket -c "
                                             "commands are no longer supported. Use automation flags instead.\"}")
                            : QStringLiteral("[orv_ctrl] legacy -c command is no longer supported; use automation "
                                             "flags instead"));
        return -23;
    }
    const RpcRequest request = buildRpcRequest(o);
    if (request.method.isEmpty()) {
        printOutLine(o.json ? QStringLiteral("{\"error\":\"JSON_RPC_METHOD_NOT_FOUND\"}")
                            : QStringLiteral("[orv_ctrl] status=0 body={\"error\":\"JSON_RPC_METHOD_NOT_FOUND\"}"));
        return -1;
    }
    RpcResponse response;
    if (isSecretBearing(o, request)) {
        const TrustResult trust = verifyInstanceTrust(instance);
        if (!trust.ok) {
            const QString body = compactJson(makeTrustFailureBody(trust));
            printOutLine(o.json ? body : QStringLiteral("[orv_ctrl] status=403 body=") + body);
            return -34;
        }
        response = callWithTrustHandshake(instance, request.method, request.params, request.callTimeoutMs);
    } else {
        response = callRpc(instance.port, request.method, request.params, request.callTimeoutMs);
    }
    QJsonObject body = replyBody(response);
    if (response.ok)
        filterProfileList(request.method, body);
    printRpcReply(body, response.status, o.json);
    if (o.isProfileCommand())
        return profileExitCode(response);
    return response.status == 200 ? 0 : -1;
}
