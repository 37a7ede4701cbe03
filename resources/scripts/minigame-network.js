// The mini-game network functions and the tasks they return: requests over
// ostrel_native.httpRequest, downloads and uploads over the fs object's
// transfers, sockets over the native WebSocket. A transfer task follows its
// request by the id the native side gave; once the final answer has come the
// id is let go, since the network may already have handed it to another
// request.

define("minigameNetwork", function (module, exports, require) {
    var native = require("native");
    var channel = require("runtimeChannel");
    var RuntimeEventEmitter = channel.RuntimeEventEmitter;

    // Whatever the options say: the network's own limits end a stuck transfer first.
    var REQUEST_TIMEOUT_MS = 1000000;

    function isObject(value) {
        return value !== null && typeof value === "object";
    }

    function isText(value) {
        return typeof value === "string" || value instanceof String;
    }

    // One header line per member on the native side. The options' header object is changed
    // in place: values become texts, and a content type is also kept under its lower-case
    // name, which is where the server-facing code and the body rules look for it.
    function normalizeHeaderJson(header) {
        try {
            var names = [];
            for (var name in header)
                names.push(name);
            names.forEach(function (name) {
                var value = header[name];
                var text = value ? value.toString() : "[object undefined]";
                header[name] = text;
                if (name.toLowerCase() === "content-type")
                    header["content-type"] = text;
            });
            return JSON.stringify(header);
        } catch (error) {
            channel.consoleError("parse header failed");
            return "";
        }
    }

    function headerText(options) {
        return options.header !== undefined ? normalizeHeaderJson(options.header) : "";
    }

    // Headers as the network reported them; {} for anything that is not their JSON.
    function parseHeaders(text) {
        try {
            var parsed = JSON.parse(text);
            return isObject(parsed) ? parsed : {};
        } catch (error) {
            return {};
        }
    }

    function progressOf(done, expected) {
        return expected ? 100 * done / expected : 0;
    }

    // The listener methods a transfer task has, on its emitter.
    function addListenerMethods(prototype, methods) {
        Object.keys(methods).forEach(function (name) {
            var type = methods[name];
            var remove = name.indexOf("off") === 0;
            prototype[name] = function (listener) {
                if (remove)
                    this._emitter.off(type, listener);
                else
                    this._emitter.on(type, listener);
            };
        });
    }

    // The shared half of the three transfer tasks: the emitter, the native id while the
    // request lives, and abort.
    function TransferTask() {
        this._emitter = new RuntimeEventEmitter();
        this._requestId = undefined;
    }

    TransferTask.prototype.abort = function () {
        var id = this._requestId;
        if (id === undefined)
            return;
        native.abortNetworkTask(id);
    };

    TransferTask.prototype._start = function (id) {
        // -1: nothing was started, and nothing may be aborted under that id.
        this._requestId = typeof id === "number" && id >= 0 ? id : undefined;
    };

    // The final answer has come: later aborts must not reach whatever now holds the id.
    TransferTask.prototype._finish = function () {
        this._requestId = undefined;
    };

    function emitHeader(task, headers) {
        task._emitter.emit("header", { header: headers, cookies: [] });
    }

    // Requests.

    function RequestTask() {
        TransferTask.call(this);
        this._status = 0;
        this._headers = {};
        // 2: no content type seen; 0: JSON; 1: anything else.
        this._contentKind = 2;
    }
    RequestTask.prototype = Object.create(TransferTask.prototype);
    RequestTask.prototype.constructor = RequestTask;
    addListenerMethods(RequestTask.prototype, { onHeadersReceived: "header", offHeadersReceived: "header" });

    function contentKindOf(headersText) {
        var lowered = parseHeaders(String(headersText).toLowerCase());
        var type = lowered["content-type"];
        if (type === undefined)
            return 2;
        return String(type).indexOf("application/json") >= 0 ? 0 : 1;
    }

    function isFormHeader(header) {
        if (!isObject(header))
            return false;
        try {
            var lowered = JSON.parse(JSON.stringify(header).toLowerCase());
            return lowered["content-type"] === "application/x-www-form-urlencoded";
        } catch (error) {
            return false;
        }
    }

    function formEncode(data) {
        var parts = [];
        for (var name in data)
            parts.push(encodeURIComponent(name) + "=" + encodeURIComponent(data[name]));
        return parts.join("&");
    }

    function requestBody(data, method, header) {
        if (isText(data))
            return String(data);
        if (data instanceof ArrayBuffer)
            return data;
        if (ArrayBuffer.isView(data)) {
            // The native side takes typed arrays; a DataView's bytes are its window on the buffer.
            if (data instanceof DataView)
                return new Uint8Array(data.buffer, data.byteOffset, data.byteLength);
            return data;
        }
        if (typeof data === "object") {
            if (method !== "POST" || isFormHeader(header))
                return formEncode(data);
            return JSON.stringify(data);
        }
        return data ? String(data) : "";
    }

    function request(options) {
        if (!options || !options.url)
            return undefined;
        var method = options.method ? String(options.method).toUpperCase() : "GET";
        var json = (options.dataType || "json") === "json";
        var arrayBuffer = options.responseType === "arraybuffer";
        var body = requestBody(options.data, method, options.header);
        var header = headerText(options);
        var url = String(options.url);
        // Only a text travels in the URL; a buffer stays the body.
        if (method === "GET" && typeof body === "string" && body !== "") {
            url += (url.indexOf("?", 1) < 0 ? "?" : "&") + body;
            body = "";
        }

        var task = new RequestTask();
        var callbacks = {
            onHeader: function (headersText, status) {
                task._status = status;
                task._headers = parseHeaders(headersText);
                // Known before any listener runs: one that throws must not change the answer.
                task._contentKind = contentKindOf(headersText);
                emitHeader(task, task._headers);
            },
            onSuccess: function (answerUrl, data) {
                task._finish();
                var result = data;
                if (!arrayBuffer && json && data && task._contentKind !== 1) {
                    try {
                        result = JSON.parse(String(data));
                    } catch (error) {
                        // A body that promised JSON and is none still answers the caller.
                        channel.callFail(options, { errMsg: "request:fail " + error.message });
                        return;
                    }
                }
                channel.callSuccess(options, { data: result, statusCode: task._status, header: task._headers });
            },
            onError: function (text) {
                task._finish();
                channel.callFailAsync(options, { errMsg: text });
            },
            onTimeout: function () {
                task._finish();
                channel.callFailAsync(options, {});
            },
            onAbort: function () {
                task._finish();
                channel.callFailAsync(options, { errMsg: "request:fail abort" });
            }
        };
        task._start(native.httpRequest(url, method, header, body, arrayBuffer, callbacks, REQUEST_TIMEOUT_MS));
        return task;
    }

    // Downloads.

    // A file transfer task: header and progress listeners over the common task.
    function transferTaskClass() {
        function Task() {
            TransferTask.call(this);
        }
        Task.prototype = Object.create(TransferTask.prototype);
        Task.prototype.constructor = Task;
        addListenerMethods(Task.prototype, {
            onHeadersReceived: "header", offHeadersReceived: "header",
            onProgressUpdate: "progress", offProgressUpdate: "progress"
        });
        return Task;
    }

    var DownloadTask = transferTaskClass();

    function isHttpUrl(url) {
        return url.indexOf("http://") === 0 || url.indexOf("https://") === 0;
    }

    function downloadFile(options) {
        if (!isObject(options))
            return undefined;
        if (!channel.checkStringParam("downloadFile", options, "url"))
            return undefined;
        var header = headerText(options);
        var target = options.filePath || "";
        var task = new DownloadTask();
        if (!isHttpUrl(options.url)) {
            channel.callFail(options, "downloadFile: fail protocol must be http or https", "downloadFile");
            return task;
        }
        var callbacks = {
            status: 0,
            headers: {},
            onHeader: function (headersText, status) {
                callbacks.status = status;
                callbacks.headers = parseHeaders(headersText);
                emitHeader(task, callbacks.headers);
            },
            onProgress: function (written, expected) {
                task._emitter.emit("progress", {
                    totalBytesWritten: written,
                    totalBytesExpectedToWrite: expected,
                    progress: progressOf(written, expected)
                });
            },
            onSuccess: function (storedPath, answerPath) {
                task._finish();
                var result = { cookies: [] };
                if (target)
                    result.filePath = answerPath;
                else
                    result.tempFilePath = answerPath;
                result.header = callbacks.headers;
                result.statusCode = callbacks.status;
                channel.callSuccessAsync(options, result, "downloadFile");
            },
            onError: function (text) {
                task._finish();
                channel.callFailAsync(options, { errMsg: text });
            },
            onAbort: function () {
                task._finish();
                channel.callFailAsync(options, { errMsg: "downloadFile:fail abort" });
            }
        };
        task._start(native.fs.downloadFile(options.url, target, header, callbacks));
        return task;
    }

    // Uploads.

    var UploadTask = transferTaskClass();

    function formText(options) {
        if (options.formData === undefined)
            return "";
        try {
            return JSON.stringify(options.formData);
        } catch (error) {
            channel.consoleError("parse formData failed");
            return "";
        }
    }

    function uploadFile(options) {
        if (!isObject(options) || !options.url || !options.filePath || !options.name)
            throw new Error("uploadFile param incomplete");
        var header = headerText(options);
        var form = formText(options);
        var task = new UploadTask();
        var callbacks = {
            status: 0,
            headers: {},
            // The real status: a refused upload must be told from an accepted one.
            onHeader: function (headersText, status) {
                callbacks.status = status;
                callbacks.headers = parseHeaders(headersText);
                emitHeader(task, callbacks.headers);
            },
            onProgress: function (sent, expected) {
                task._emitter.emit("progress", {
                    totalBytesSent: sent,
                    totalBytesExpectedToSend: expected,
                    progress: progressOf(sent, expected)
                });
            },
            onSuccess: function (data) {
                task._finish();
                channel.callSuccessAsync(options, {
                    data: data,
                    header: callbacks.headers,
                    cookies: [],
                    statusCode: callbacks.status,
                    errMsg: "uploadFile:ok"
                });
            },
            onError: function () {
                task._finish();
                channel.callFailAsync(options, { errMsg: "upload failed" });
            },
            onAbort: function () {
                task._finish();
                channel.callFailAsync(options, { errMsg: "uploadFile:fail abort" });
            }
        };
        task._start(native.fs.uploadFile(options.url, options.filePath, options.name, header, form, callbacks));
        return task;
    }

    // Sockets.

    var lastSocketTaskId = 0;
    var nativeSockets = new Map();
    // The task the older socket functions address: the one connectSocket made last, until
    // it closes.
    var currentTask = null;

    function SocketTask() {
        this.readyState = 0;
        this._emitter = new RuntimeEventEmitter();
        this._nativeSocket = null;
        this.socketTaskId = ++lastSocketTaskId;
        // Only the first close says why: a second one changes nothing.
        this._closeRequested = false;
        this._closeCode = undefined;
        this._closeReason = undefined;
    }

    var SOCKET_STATES = { CONNECTING: 0, OPEN: 1, CLOSING: 2, CLOSED: 3 };
    Object.keys(SOCKET_STATES).forEach(function (name) {
        SocketTask.prototype[name] = SOCKET_STATES[name];
    });

    // What the native socket sends: a text as a text message, the bytes of a buffer or of any
    // view on one (exactly its window: a DataView or a subarray is not the whole buffer) as a
    // binary message; undefined for anything else.
    function socketPayload(data) {
        if (isText(data))
            return String(data);
        if (data instanceof ArrayBuffer)
            return data;
        if (ArrayBuffer.isView(data))
            return new Uint8Array(data.buffer, data.byteOffset, data.byteLength);
        return undefined;
    }

    SocketTask.prototype.send = function (options) {
        if (this.readyState !== 1) {
            channel.callFail(options, { errMsg: "SocketTask.send:fail SocketTask.readState is not OPEN" });
            return;
        }
        var payload = socketPayload(isObject(options) ? options.data : undefined);
        // Answering ok for a message that never leaves would have the game wait for a reply.
        if (payload === undefined) {
            channel.callFail(options, { errMsg: "sendSocket:fail data must be a string or an ArrayBuffer" });
            return;
        }
        if (this._nativeSocket)
            this._nativeSocket.send(payload);
        channel.callSuccess(options, { errMsg: "sendSocket:ok" });
    };

    // The bytes a text takes in UTF-8; a lone surrogate goes as the three of its replacement.
    function utf8Length(text) {
        var length = 0;
        for (var i = 0; i < text.length; ++i) {
            var unit = text.charCodeAt(i);
            if (unit < 0x80) {
                length += 1;
            } else if (unit < 0x800) {
                length += 2;
            } else if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.length
                       && (text.charCodeAt(i + 1) & 0xFC00) === 0xDC00) {
                length += 4;
                ++i;
            } else {
                length += 3;
            }
        }
        return length;
    }

    var MAX_CLOSE_REASON_BYTES = 123;

    // Why a close cannot say this, or "" when it can. A client may close with 1000 or a code of
    // 3000 to 4999 (the others are the protocol's own), and the reason must fit in the close
    // frame beside its code: what a browser's close() refuses, this one fails.
    function closeRefusal(code, reason) {
        if (code !== undefined) {
            var number = Number(code);
            if (Math.floor(number) !== number || (number !== 1000 && (number < 3000 || number > 4999)))
                return "closeSocket:fail code must be 1000 or between 3000 and 4999, not " + String(code);
        }
        if (reason !== undefined && utf8Length(String(reason)) > MAX_CLOSE_REASON_BYTES)
            return "closeSocket:fail reason must be at most " + MAX_CLOSE_REASON_BYTES + " bytes of UTF-8";
        return "";
    }

    // The code and reason go to the server in the close frame (a reason without a code goes
    // with 1000), and the close event reports them, whatever the server answers.
    SocketTask.prototype.close = function (options) {
        var settings = isObject(options) ? options : {};
        var refusal = closeRefusal(settings.code, settings.reason);
        if (refusal) {
            channel.callFail(options, { errMsg: refusal });
            return;
        }
        if (!this._closeRequested) {
            this._closeRequested = true;
            this._closeCode = settings.code === undefined ? undefined : Number(settings.code);
            this._closeReason = settings.reason === undefined ? undefined : String(settings.reason);
            if (this.readyState < 3) {
                this.readyState = 2;
                if (this._nativeSocket) {
                    var code = this._closeCode;
                    if (code === undefined && this._closeReason !== undefined)
                        code = 1000;
                    this._nativeSocket.close(code, this._closeReason);
                }
            }
        }
        channel.callSuccess(options, { errMsg: "closeSocket:ok" });
    };

    // A close the game asked for reports the game's first code and reason; one the server
    // started reports the server's, which is how a game learns why it was sent away (logged in
    // elsewhere, server full). A connection that failed or was cut had no handshake: code 0.
    function closeDetail(task, code, reason) {
        if (task._closeRequested) {
            return {
                code: task._closeCode !== undefined ? task._closeCode : 1005,
                reason: task._closeReason !== undefined ? task._closeReason : ""
            };
        }
        if (typeof code === "number" && code > 0)
            return { code: code, reason: reason === undefined || reason === null ? "" : String(reason) };
        return { code: 1005, reason: "" };
    }

    addListenerMethods(SocketTask.prototype, {
        onOpen: "open", onClose: "close", onError: "error", onMessage: "message"
    });

    function connectSocket(options) {
        var settings = isObject(options) ? options : {};
        var task = new SocketTask();
        var socket = new native.WebSocket();
        task._nativeSocket = socket;
        var protocols = "";
        if (isObject(settings.protocols) && settings.protocols.length > 0)
            protocols = Array.prototype.join.call(settings.protocols, ",");
        var callbacks = {
            onOpen: function () {
                task.readyState = 1;
                task._emitter.emit("open", {});
            },
            onMsg: function (data) {
                task._emitter.emit("message", { data: data });
            },
            onError: function () {
                task.readyState = 3;
                task._nativeSocket = null;
                task._emitter.emit("error", { errMsg: "" });
            },
            onClose: function (code, reason) {
                task.readyState = 3;
                task._nativeSocket = null;
                // Let go before the listeners run: one that throws must not leave the task
                // current, and one that connects again makes its own task current.
                if (currentTask === task)
                    currentTask = null;
                nativeSockets.delete(task);
                task._emitter.emit("close", closeDetail(task, code, reason));
            }
        };
        socket.open(settings.url, protocols, callbacks);
        nativeSockets.set(task, socket);
        channel.callSuccess(options, { errMsg: "connectSocket:ok", socketTaskId: task.socketTaskId });
        currentTask = task;
        return task;
    }

    function onCurrentTask(method) {
        return function (argument) {
            if (currentTask)
                currentTask[method](argument);
        };
    }

    exports.api = {
        request: request,
        downloadFile: downloadFile,
        uploadFile: uploadFile,
        connectSocket: connectSocket,
        closeSocket: onCurrentTask("close"),
        sendSocketMessage: onCurrentTask("send"),
        onSocketOpen: onCurrentTask("onOpen"),
        onSocketError: onCurrentTask("onError"),
        onSocketMessage: onCurrentTask("onMessage"),
        onSocketClose: onCurrentTask("onClose")
    };
    exports.normalizeHeaderJson = normalizeHeaderJson;
});
