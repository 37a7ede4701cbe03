// The page's WebSocket over the native class of the same name. The socket's
// state lives in its listener record; the record's four methods are the
// callbacks object the native side calls (onOpen, onMsg, onError, onClose).
// An open socket stays alive through that record, which the native object
// protects until its close event.

define("webSocket", function (module, exports, require) {
    var native = require("native");
    var events = require("events");
    var extend = require("extend");
    var props = require("props");
    var EventTarget = events.EventTarget;

    function SocketRecord() {
        this.readyState = 0;
        this.nativeSocket = null;
        this.socket = null;
        this.closeRequested = false;
        this.closeCode = undefined;
        this.closeReason = undefined;
    }

    SocketRecord.prototype.onOpen = function () {
        var socket = this.socket;
        if (!socket)
            return;
        this.readyState = 1;
        events.fireEvent(socket, "open");
    };

    SocketRecord.prototype.onMsg = function (data) {
        var socket = this.socket;
        if (!socket)
            return;
        events.fireEvent(socket, "message", { data: data, origin: "local", ports: -1, source: socket });
    };

    // The native description is not passed on, as a browser keeps it from the page.
    SocketRecord.prototype.onError = function () {
        var socket = this.socket;
        if (!socket)
            return;
        this.readyState = 3;
        events.fireEvent(socket, "error");
    };

    // code, reason and wasClean are what the closing handshake carried; a connection that
    // failed had none (code 0). A close the page asked for reports the page's own code and
    // reason; one the server started reports the server's, which is how a game learns why it
    // was sent away.
    SocketRecord.prototype.onClose = function (code, reason, wasClean) {
        var socket = this.socket;
        if (!socket)
            return;
        this.nativeSocket = null;
        this.readyState = 3;
        var detail = { code: 1005, reason: undefined, wasClean: wasClean === true };
        if (this.closeRequested) {
            if (this.closeCode !== undefined)
                detail.code = this.closeCode;
            detail.reason = this.closeReason;
        } else if (typeof code === "number" && code > 0) {
            detail.code = code;
            detail.reason = reason === undefined ? "" : String(reason);
        }
        events.fireEvent(socket, "close", detail);
        events.dropListenerRecord(socket);
        this.socket = null;
    };

    function WebSocket(url, protocols) {
        var record = new SocketRecord();
        EventTarget.call(this, record);
        this.binaryType = "arraybuffer";
        var protocolText = "";
        if (Array.isArray(protocols) && protocols.length > 0)
            protocolText = protocols.join(",");
        else if (typeof protocols === "string")
            protocolText = protocols;
        var nativeSocket = new native.WebSocket(url);
        record.nativeSocket = nativeSocket;
        record.socket = this;
        nativeSocket.open(url, protocolText, record);
    }
    extend(WebSocket, EventTarget);

    props.defineAccessors(WebSocket.prototype, {
        readyState: {
            get: function () {
                var record = events.listenerRecordOf(this);
                return record ? record.readyState : 3;
            }
        },
        // The bytes sent and not yet handed to the network. The native side bounds them: a
        // send past its limit fails the socket, as a browser's full buffer does.
        bufferedAmount: {
            get: function () {
                var record = events.listenerRecordOf(this);
                return record && record.nativeSocket ? record.nativeSocket.bufferedAmount() : 0;
            }
        }
    });

    WebSocket.prototype.send = function (data) {
        var record = events.listenerRecordOf(this);
        if (!record || !record.nativeSocket)
            return;
        // The native side takes typed arrays and ArrayBuffers; a view's bytes are exactly its
        // window on the buffer.
        if (data instanceof DataView)
            data = new Uint8Array(data.buffer, data.byteOffset, data.byteLength);
        record.nativeSocket.send(data);
    };

    WebSocket.prototype.close = function (code, reason) {
        var record = events.listenerRecordOf(this);
        if (!record)
            return;
        // Only the first close says why: a second one changes nothing.
        if (record.closeRequested)
            return;
        record.closeRequested = true;
        record.closeCode = code;
        record.closeReason = reason;
        if (record.nativeSocket)
            record.nativeSocket.close(code, reason);
    };

    var constants = { CONNECTING: 0, OPEN: 1, CLOSING: 2, CLOSED: 3 };
    Object.keys(constants).forEach(function (name) {
        WebSocket[name] = constants[name];
        WebSocket.prototype[name] = constants[name];
    });

    // The entry module puts each export on the window.
    exports.WebSocket = WebSocket;
});
