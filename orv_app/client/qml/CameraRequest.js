.pragma library
// One camera-configuration request that settles once: reply, error or
// time-out (status 0, timedOut true). `owner` hosts the time-out timer. A
// body goes as a form unless `contentType` names another type.
function send(owner, timerComponent, method, url, body, timeoutMs, onSettled, contentType) {
    var settled = false;
    var xhr = new XMLHttpRequest();
    var timer = timerComponent.createObject(owner, { interval: timeoutMs });
    var finish = function(status, text, timedOut) {
        if (settled)
            return;
        settled = true;
        timer.stop();
        timer.destroy();
        onSettled(status, text, timedOut);
    };
    // Settled before the abort: abort() reports DONE with status 0 at once,
    // which would read as a network error.
    timer.triggered.connect(function() { finish(0, "", true); xhr.abort(); });
    xhr.onreadystatechange = function() {
        if (xhr.readyState === XMLHttpRequest.DONE)
            finish(xhr.status, xhr.responseText, false);
    };
    xhr.open(method, url);
    if (body !== undefined)
        xhr.setRequestHeader("Content-Type", contentType || "application/x-www-form-urlencoded");
    timer.start();
    xhr.send(body);
    return { abort: function() { xhr.abort(); finish(0, "", false); } };
}

function parse(text) {
    try {
        var o = JSON.parse(text);
        return o && typeof o === "object" ? o : null;
    } catch (e) {
        return null;
    }
}
