// The page's XMLHttpRequest over the native request functions. A GET goes
// through the disk cache: its answer carries the URL of the downloaded body
// and, when the network read it on the way, the body too; otherwise it is read
// through readResource. Every other method (any HTTP token: POST, PUT,
// DELETE, PATCH, HEAD, OPTIONS, ...) is answered with the body itself.
// Asynchronous GETs of one URL that overlap share one native request; no
// other method joins or is joined, so a PUT never receives a GET's answer.

define("xmlHttpRequest", function (module, exports, require) {
    var native = require("native");
    var events = require("events");
    var extend = require("extend");
    var EventTarget = events.EventTarget;

    // URL -> the native callback object of the asynchronous GET fetching it.
    var inFlight = {};

    var UNSENT = 0, OPENED = 1, HEADERS_RECEIVED = 2, LOADING = 3, DONE = 4;

    function stateOf(request) {
        return events.listenerRecordOf(request);
    }

    function setReadyState(request, value) {
        request.readyState = value;
        events.fireEvent(request, "readystatechange");
    }

    // Only a GET is answered with the URL of a cached file; the rest carry their body.
    function answersWithFile(method) {
        return method === "get";
    }

    // As browsers do, a GET or HEAD sends no body; every other method sends what it is given.
    function sendsBody(method) {
        return method !== "get" && method !== "head";
    }

    function failureInfo(code, filename) {
        return { colno: 0, error: code, filename: filename, lineno: 0, message: null };
    }

    function deliver(request, data) {
        request.response = data;
        request.responseText = data;
        setReadyState(request, LOADING);
        events.fireEvent(request, "progress", { total: 1, loaded: 1 });
        setReadyState(request, DONE);
        events.fireEvent(request, "load");
    }

    function fail(request, info) {
        request.status = info.error;
        setReadyState(request, DONE);
        events.fireEvent(request, "error", info);
    }

    // errorPage: the local file of an error answer, which the network keeps only while the
    // answer is being delivered; it is read at once, so a 404 still loads with its body.
    // content: the body the network read with the answer, in this request's responseType.
    function answer(request, value, errorPage, content) {
        var state = stateOf(request);
        if (request.responseType === "blob") {
            deliver(request, state.url);
            return;
        }
        if (!answersWithFile(state.method)) {
            deliver(request, value);
            return;
        }
        if (content !== undefined) {
            deliver(request, content);
            return;
        }
        var source = errorPage || value;
        native.readResource(source, {
            onSuccess: function (data) { deliver(request, data); },
            onError: function (error) { fail(request, failureInfo(error, value)); }
        }, request.responseType === "arraybuffer" ? 1 : 0, errorPage ? false : state.async);
    }

    function receiveHeaders(request, json, status) {
        var state = stateOf(request);
        request.status = status;
        var headers;
        try {
            headers = JSON.parse(json);
        } catch (e) {
            headers = null;
        }
        state.responseHeaders = headers !== null && typeof headers === "object" ? headers : {};
        setReadyState(request, HEADERS_RECEIVED);
    }

    function makeCallbacks(request) {
        var state = stateOf(request);
        var url = state.url;
        var method = state.method;
        var callbacks;

        // After an abort or a new send the request hears nothing more of this one; requests
        // that joined it still get its answer.
        function current() {
            return state.active === callbacks;
        }

        // The entry goes before any answer runs: a handler that asks for the same URL again
        // starts a request of its own instead of joining one that has finished.
        function settle() {
            if (inFlight[url] === callbacks)
                delete inFlight[url];
            var waiting = callbacks.waiting;
            callbacks.waiting = [];
            return waiting;
        }

        callbacks = {
            // Requests for the same URL that joined this one and get its answer too.
            waiting: [],
            onHeader: function (json, status) {
                if (status >= 400)
                    console.error("Downloading " + url + " FAILED. errorCode: " + status);
                // Kept for the requests that join after the headers came: they answer with
                // the same status.
                callbacks.header = { json: json, status: status };
                if (current())
                    receiveHeaders(request, json, status);
                callbacks.waiting.forEach(function (other) { receiveHeaders(other, json, status); });
            },
            onSuccess: function (responseUrl, body, content) {
                var value = answersWithFile(method) ? responseUrl : body;
                var header = callbacks.header;
                var errorPage = answersWithFile(method) && header && header.status >= 400 ? body : undefined;
                var waiting = settle();
                // Joined requests may want another responseType: they read the file themselves.
                if (current()) {
                    state.active = null;
                    answer(request, value, errorPage, content);
                }
                waiting.forEach(function (other) {
                    if (header && other.readyState < HEADERS_RECEIVED)
                        receiveHeaders(other, header.json, header.status);
                    answer(other, value, errorPage);
                });
            },
            onError: function (text) {
                var error = {};
                try {
                    error = JSON.parse(text) || {};
                } catch (e) {
                    error = {};
                }
                var code = error.code;
                console.error("Downloading " + error.url + " FAILED. errorCode: " + code);
                var waiting = settle();
                if (current()) {
                    state.active = null;
                    fail(request, failureInfo(code, error.url));
                }
                waiting.forEach(function (other) { fail(other, failureInfo(code, error.url)); });
            },
            // The transfer ended by abort(): whoever aborted it has had its events.
            onAbort: function () {
                settle();
            },
            onTimeout: function () {
                var waiting = settle();
                if (current()) {
                    state.active = null;
                    setReadyState(request, DONE);
                    events.fireEvent(request, "timeout");
                }
                waiting.forEach(function (other) { events.fireEvent(other, "timeout"); });
            }
        };
        return callbacks;
    }

    function XMLHttpRequest() {
        EventTarget.call(this, { url: undefined, method: undefined, methodText: undefined, async: true,
            headers: null, responseHeaders: {}, active: null });
        this.response = null;
        this.responseText = "";
        this.status = 0;
        this.readyState = UNSENT;
        this.timeout = 0;
        this.responseType = "";
        this.withCredentials = undefined;
        this.upload = {};
    }
    extend(XMLHttpRequest, EventTarget);

    [XMLHttpRequest, XMLHttpRequest.prototype].forEach(function (target) {
        target.UNSENT = UNSENT;
        target.OPENED = OPENED;
        target.HEADERS_RECEIVED = HEADERS_RECEIVED;
        target.LOADING = LOADING;
        target.DONE = DONE;
    });

    XMLHttpRequest.prototype.open = function (method, url, async) {
        var state = stateOf(this);
        state.url = url;
        // Sent as the page wrote it (the native side refuses a text that is no HTTP token);
        // compared in lower case here.
        state.methodText = String(method);
        state.method = state.methodText.toLowerCase();
        state.async = !(arguments.length > 2 && async !== undefined && !async);
        this.status = 0;
        setReadyState(this, OPENED);
    };

    XMLHttpRequest.prototype.setRequestHeader = function (name, value) {
        var state = stateOf(this);
        var headers = state.headers || (state.headers = {});
        if (Object.prototype.hasOwnProperty.call(headers, name))
            headers[name] = headers[name] + ", " + value;
        else
            headers[name] = String(value);
    };

    function hasHeader(headers, name) {
        var wanted = name.toLowerCase();
        return !!headers && Object.keys(headers).some(function (key) { return key.toLowerCase() === wanted; });
    }

    function bodyToSend(request, state, body) {
        if (!sendsBody(state.method) || body === undefined || body === null)
            return "";
        if (body instanceof ArrayBuffer || ArrayBuffer.isView(body))
            return body;
        if (hasModule("blob")) {
            var Blob = require("blob").Blob;
            if (typeof Blob === "function" && body instanceof Blob) {
                if (body.type && !hasHeader(state.headers, "content-type"))
                    request.setRequestHeader("Content-type", body.type);
                return body.data;
            }
        }
        return String(body);
    }

    XMLHttpRequest.prototype.send = function (body) {
        var state = stateOf(this);
        var data = bodyToSend(this, state, body);
        var headers = state.headers ? JSON.stringify(state.headers) : "";
        state.responseHeaders = {};
        var binary = this.responseType === "arraybuffer";
        var url = state.url;
        var shared = state.async && state.method === "get";
        // A request sent again after an abort does not wait for its own abandoned transfer.
        if (shared && Object.prototype.hasOwnProperty.call(inFlight, url) && inFlight[url].owner !== this) {
            state.active = inFlight[url];
            inFlight[url].waiting.push(this);
            return;
        }
        var callbacks = makeCallbacks(this);
        state.active = callbacks;
        if (state.async) {
            if (shared) {
                callbacks.owner = this;
                inFlight[url] = callbacks;
            }
            // The network reads a downloaded body off the main thread and hands it over with
            // the answer: one step instead of a further read through readResource.
            if (answersWithFile(state.method) && this.responseType !== "blob")
                callbacks.bodyWithAnswer = true;
            callbacks.id = native.loadResource(url, state.methodText, headers, data, binary, callbacks, this.timeout);
        } else {
            native.loadResourceSync(url, state.methodText, headers, data, binary, callbacks, this.timeout);
        }
    };

    // Ends the request as a browser does: the transfer stops (unless requests that joined it
    // still wait for its answer), a request under way ends with readystatechange, "abort" and
    // "loadend", and a finished one goes back to UNSENT without an event.
    XMLHttpRequest.prototype.abort = function () {
        var state = stateOf(this);
        var callbacks = state.active;
        state.active = null;
        if (callbacks) {
            var at = callbacks.waiting.indexOf(this);
            if (at >= 0) {
                callbacks.waiting.splice(at, 1);
            } else if (callbacks.waiting.length === 0) {
                if (inFlight[state.url] === callbacks)
                    delete inFlight[state.url];
                if (typeof callbacks.id === "number" && callbacks.id >= 0)
                    native.abortNetworkTask(callbacks.id);
            }
            this.status = 0;
            this.response = null;
            this.responseText = "";
            setReadyState(this, DONE);
            events.fireEvent(this, "abort");
            events.fireEvent(this, "loadend");
        }
        if (this.readyState === DONE) {
            this.readyState = UNSENT;
            this.status = 0;
        }
    };

    // Header names compare without regard to case (servers write "Content-type", HTTP/2 only
    // lower case); a member of exactly that name is taken first.
    XMLHttpRequest.prototype.getResponseHeader = function (name) {
        var headers = stateOf(this).responseHeaders;
        name = String(name);
        if (Object.prototype.hasOwnProperty.call(headers, name))
            return headers[name];
        var wanted = name.toLowerCase();
        var keys = Object.keys(headers);
        for (var i = 0; i < keys.length; ++i) {
            if (keys[i].toLowerCase() === wanted)
                return headers[keys[i]];
        }
        return undefined;
    };

    XMLHttpRequest.prototype.getAllResponseHeaders = function () {
        var headers = stateOf(this).responseHeaders;
        return Object.keys(headers).map(function (name) {
            return name + ":" + headers[name] + "\r\n";
        }).join("");
    };

    exports.XMLHttpRequest = XMLHttpRequest;
});
