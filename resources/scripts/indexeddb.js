// indexedDB for the page: factory, requests, databases, transactions, object stores, indexes
// and cursors over ostrel_native.indexedDB and the methods of its database objects. Nothing
// here holds data. Answers arrive from native code after the calling script has returned;
// each calls the request's handler directly with {target: ...} (no event dispatch), and a
// handler that is not set when its answer arrives is skipped together with the state change
// that goes with it. The module exports the window global indexedDB.

define("indexedDB", function (module, exports, require) {
    var native = require("native");
    var events = require("events");
    var extend = require("extend");
    var nativeFactory = native.indexedDB;

    function NameList() {
        this.list = [];
    }
    Object.defineProperty(NameList.prototype, 'length', {
        get: function () { return this.list.length; },
        enumerable: true,
        configurable: true
    });
    NameList.prototype.item = function (i) {
        return i >= 0 && i < this.list.length ? this.list[i] : '';
    };
    NameList.prototype.contains = function (name) {
        for (var i = 0; i < this.list.length; i++) {
            if (this.list[i] == name)
                return true;
        }
        return false;
    };
    NameList.prototype.push = function (name) {
        this.list.push(name);
    };

    // Every failure has a name and a message, as a browser's DOMException has.
    function IDBError(code, message, name) {
        this.code = code > 0 ? code : 0;
        this.message = message ? message : 'The operation failed.';
        this.name = name ? name : 'UnknownError';
    }

    // An ArrayBuffer or typed array comes back from the database as its type and its bytes in
    // base64 under the member "\u0000binary"; made into the array again here.
    var base64Digits = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';
    var base64Values = new Uint8Array(128);
    for (var digit = 0; digit < base64Digits.length; ++digit)
        base64Values[base64Digits.charCodeAt(digit)] = digit;
    function fromBase64(text) {
        var end = text.length;
        while (end > 0 && text.charAt(end - 1) === '=')
            --end;
        var bytes = new Uint8Array(Math.floor(end * 3 / 4)), at = 0, i = 0;
        for (; i + 4 <= end; i += 4) {
            var n = base64Values[text.charCodeAt(i)] << 18 | base64Values[text.charCodeAt(i + 1)] << 12
                | base64Values[text.charCodeAt(i + 2)] << 6 | base64Values[text.charCodeAt(i + 3)];
            bytes[at++] = n >> 16;
            bytes[at++] = n >> 8 & 255;
            bytes[at++] = n & 255;
        }
        var rest = end - i;
        if (rest >= 2) {
            var m = base64Values[text.charCodeAt(i)] << 18 | base64Values[text.charCodeAt(i + 1)] << 12
                | (rest === 3 ? base64Values[text.charCodeAt(i + 2)] << 6 : 0);
            bytes[at++] = m >> 16;
            if (rest === 3)
                bytes[at++] = m >> 8 & 255;
        }
        return bytes.buffer;
    }
    var arrayTypes = { Int8Array: Int8Array, Uint8Array: Uint8Array, Uint8ClampedArray: Uint8ClampedArray,
        Int16Array: Int16Array, Uint16Array: Uint16Array, Int32Array: Int32Array, Uint32Array: Uint32Array,
        Float32Array: Float32Array, Float64Array: Float64Array };
    // A Date comes back as its time under the member "\u0000date" (null for an invalid Date).
    function reviveBinary(key, value) {
        if (value === null || typeof value !== 'object')
            return value;
        if (Object.prototype.hasOwnProperty.call(value, '\u0000date'))
            return new Date(value['\u0000date'] === null ? NaN : value['\u0000date']);
        if (typeof value['\u0000binary'] !== 'string')
            return value;
        var buffer = fromBase64(String(value.base64));
        var Made = arrayTypes.hasOwnProperty(value['\u0000binary']) ? arrayTypes[value['\u0000binary']] : null;
        return Made ? new Made(buffer, 0, Math.floor(buffer.byteLength / Made.BYTES_PER_ELEMENT)) : buffer;
    }
    function parseRows(text) {
        return JSON.parse(text, reviveBinary);
    }

    function IDBRequest(source) {
        this.onerror = null;
        this.onsuccess = null;
        this.error = null;
        this.result = null;
        this.source = source ? source : null;
        this.readyState = 'pending';
        this.transaction = null;
    }
    // An event target by shape only: answers call the handlers directly, so listeners never fire.
    extend(IDBRequest, events.EventTarget);

    function IDBOpenDBRequest() {
        IDBRequest.call(this, null);
        this.onblocked = null;
        this.onupgradeneeded = null;
    }
    extend(IDBOpenDBRequest, IDBRequest);

    // The callbacks object of a store call: the answer becomes the request's result through
    // `settle`, then the request's handler runs. The request's transaction, when it has one,
    // hears of every answer: it completes once all its requests succeeded, and fails with the
    // first that did not.
    function requestCallbacks(request, settle) {
        var transaction = request.source && request.source._transactionOf
            ? request.source._transactionOf() : null;
        if (transaction)
            transaction._begin();
        return {
            // A handler that throws still lets its transaction end.
            onSuccess: function (answer) {
                try {
                    if (request.onsuccess) {
                        request.readyState = 'done';
                        settle(answer);
                        request.onsuccess({ target: request });
                    }
                } finally {
                    if (transaction)
                        transaction._end(null, request);
                }
            },
            onError: function (code, name, message) {
                var error = new IDBError(code, message, name);
                try {
                    if (request.onerror) {
                        request.readyState = 'done';
                        request.error = error;
                        request.onerror({ target: request });
                    }
                } finally {
                    if (transaction)
                        transaction._end(error, request);
                }
            }
        };
    }

    function IDBFactory() {
        this._native = nativeFactory;
    }
    IDBFactory.prototype.open = function (name, version) {
        var request = new IDBOpenDBRequest();
        this._native.open(name, version, {
            onSuccess: function (db) {
                if (!request.onsuccess)
                    return;
                if (!request.result) {
                    request.readyState = 'done';
                    request.result = new IDBDatabase(name, version, db);
                }
                request.result._transaction = null;
                request.transaction = null;
                request.onsuccess({ target: request });
            },
            onError: function (code, name, message) {
                if (code === -1) {
                    if (request.onblocked)
                        request.onblocked({ target: request });
                    return;
                }
                if (!request.onerror)
                    return;
                request.readyState = 'done';
                request.error = new IDBError(code, message, name);
                request.transaction = null;
                request.onerror({ target: request });
            },
            onUpgradeNeeded: function (db) {
                if (!request.onupgradeneeded)
                    return;
                if (!request.result) {
                    request.readyState = 'done';
                    request.result = new IDBDatabase(name, version, db);
                    request.transaction = new IDBTransaction(request.result, '', 'versionchange');
                    request.result._transaction = request.transaction;
                }
                request.onupgradeneeded({ target: request });
                if (request.result.onversionchange)
                    request.result.onversionchange({ target: request.result });
            }
        });
        return request;
    };
    IDBFactory.prototype.deleteDatabase = function (name) {
        this._native.deleteDatabase(name);
    };
    IDBFactory.prototype.cmp = function (a, b) {
        return this._native.cmp(a, b);
    };

    function IDBDatabase(name, version, nativeDb) {
        this.name = name;
        this.version = version;
        this.objectStoreNames = new NameList();
        this.onversionchange = null;
        this._native = nativeDb;
        this._transaction = null;
    }
    IDBDatabase.prototype.createObjectStore = function (name, options) {
        var keyPath = '';
        var autoIncrement = false;
        if (options) {
            keyPath = options.keyPath;
            autoIncrement = options.autoIncrement;
        }
        // Asked before the table exists, a store without key path learns "id".
        var store = new IDBObjectStore(name, keyPath, autoIncrement, this._transaction, this._native);
        this._native.db_createObjectStore(name, options);
        this.objectStoreNames.push(name);
        return store;
    };
    IDBDatabase.prototype.deleteObjectStore = function (name) {
        this._native.db_deleteObjectStore(name);
    };
    IDBDatabase.prototype.transaction = function (storeNames, mode) {
        var transaction = new IDBTransaction(this, storeNames, mode);
        this._transaction = transaction;
        return transaction;
    };
    IDBDatabase.prototype.close = function () {
        this._native.db_close();
    };

    function IDBTransaction(db, storeNames, mode) {
        this.db = db;
        this.objectStoreNames = new NameList();
        if (typeof storeNames === 'string') {
            this.objectStoreNames.push(storeNames);
        } else if (Array.isArray(storeNames)) {
            for (var i = 0; i < storeNames.length; i++)
                this.objectStoreNames.push(storeNames[i]);
        }
        this.mode = mode;
        this.error = null;
        this.oncomplete = null;
        this.onerror = null;
        this.onabort = null;
        this._stores = {};
        this._pending = 0;
        this._finished = false;
        // A transaction that is given no request completes once the script that made it returns.
        var transaction = this;
        if (typeof setTimeout === 'function')
            setTimeout(function () { transaction._settle(); }, 0);
    }
    IDBTransaction.prototype._begin = function () {
        this._pending += 1;
    };
    // A failed request fails its transaction: onerror with the request as target, then onabort.
    // Each request is a write of its own, so what succeeded before it stays written; what
    // failed is not in the database. Otherwise the last answer completes it.
    IDBTransaction.prototype._end = function (error, request) {
        this._pending -= 1;
        if (this._finished)
            return;
        if (error) {
            this._finished = true;
            this.error = error;
            if (this.onerror)
                this.onerror({ target: request });
            if (this.onabort)
                this.onabort({ target: this });
            return;
        }
        this._settle();
    };
    IDBTransaction.prototype._settle = function () {
        if (this._finished || this._pending > 0)
            return;
        this._finished = true;
        if (this.oncomplete)
            this.oncomplete({ target: this });
    };
    IDBTransaction.prototype.objectStore = function (name) {
        if (!name || !this.objectStoreNames.contains(name))
            return null;
        if (Object.prototype.hasOwnProperty.call(this._stores, name))
            return this._stores[name];
        if (!this.db._native.trans_objectStore(name, this.mode))
            return null;
        var store = new IDBObjectStore(name, undefined, undefined, this, this.db._native);
        this._stores[name] = store;
        return store;
    };
    IDBTransaction.prototype.abort = function () {};

    function IDBObjectStore(name, keyPath, autoIncrement, transaction, nativeDb) {
        this.name = name;
        this.keyPath = keyPath ? keyPath : nativeDb.store_getKeyPath(name);
        this.autoIncrement = autoIncrement;
        this.indexNames = [];
        this.transaction = transaction ? transaction : null;
        this._native = nativeDb;
        this._entries = [];
    }
    IDBObjectStore.prototype._transactionOf = function () {
        return this.transaction;
    };

    // The store's request methods, shared with its indexes, whose requests have the index as source.
    function storeGet(store, source, key) {
        var request = new IDBRequest(source);
        store._native.store_get(store.name, requestCallbacks(request, function (answer) {
            request.result = answer ? parseRows(answer) : undefined;
        }), store.keyPath, key);
        return request;
    }
    function storeCount(store, source, key) {
        var request = new IDBRequest(source);
        store._native.store_count(store.name, requestCallbacks(request, function (answer) {
            request.result = answer;
        }), key ? key : '');
        return request;
    }
    // A cursor's primary key is always the store's key path; `column` is what a key cursor reads.
    function storeKeyCursor(store, source, column) {
        var request = new IDBRequest(source);
        store._native.store_openKeyCursor(store.name, requestCallbacks(request, function (answer) {
            request.result = new IDBCursor(source, store.keyPath, request, answer);
        }), column);
        return request;
    }
    function storeCursor(store, source) {
        var request = new IDBRequest(source);
        store._native.store_openCursor(store.name, requestCallbacks(request, function (answer) {
            request.result = new IDBCursorWithValue(source, store.keyPath, request, answer);
        }));
        return request;
    }

    IDBObjectStore.prototype.add = function (value, key) {
        var request = new IDBRequest(this);
        // A key of its own keeps the value whole under it; adding a key already stored fails.
        if (key !== undefined) {
            this._native.store_add(this.name, requestCallbacks(request, function () {
                request.result = key;
            }), value, key, this.keyPath);
            return request;
        }
        // Else the key comes from the value; a key that is not truthy makes no call and no answer.
        var recordKey = value !== null && value !== undefined ? value[this.keyPath] : undefined;
        if (recordKey) {
            this._native.store_add(this.name, requestCallbacks(request, function () {
                request.result = recordKey;
            }), value, recordKey);
        }
        return request;
    };
    IDBObjectStore.prototype.put = function (value, key) {
        var request = new IDBRequest(this);
        this._native.store_put(this.name, requestCallbacks(request, function (answer) {
            request.result = answer;
        }), this.keyPath, value, key);
        return request;
    };
    IDBObjectStore.prototype.get = function (key) {
        return storeGet(this, this, key);
    };
    IDBObjectStore.prototype['delete'] = function (key) {
        var request = new IDBRequest(this);
        this._native.store_delete(this.name, requestCallbacks(request, function (answer) {
            request.result = answer;
        }), key);
        return request;
    };
    IDBObjectStore.prototype.count = function (key) {
        return storeCount(this, this, key);
    };
    IDBObjectStore.prototype.clear = function () {
        var request = new IDBRequest(this);
        this._native.store_clear(this.name, requestCallbacks(request, function () {}));
        return request;
    };
    IDBObjectStore.prototype.openKeyCursor = function () {
        return storeKeyCursor(this, this, this.keyPath);
    };
    IDBObjectStore.prototype.openCursor = function () {
        return storeCursor(this, this);
    };
    IDBObjectStore.prototype.getKey = function (key) {
        return this.get(key);
    };
    IDBObjectStore.prototype.getAll = function () {
        return this.get('id');
    };
    IDBObjectStore.prototype.getAllKeys = function () {
        return this.getAll();
    };
    IDBObjectStore.prototype.createIndex = function (name, keyPath, options) {
        var index = new IDBIndex(name, keyPath ? keyPath : this.keyPath, options, this);
        this._native.store_createIndex(this.name, name, index.keyPath, index.unique);
        this.indexNames.push(name);
        var entry = {};
        entry[name] = index;
        this._entries.push(entry);
        return index;
    };
    IDBObjectStore.prototype.deleteIndex = function (name) {
        var removed = false;
        // After a removal the walk goes on at the next position, as the names shift under it.
        for (var i = 0; i < this.indexNames.length; i++) {
            if (this.indexNames[i] === name) {
                this.indexNames.splice(i, 1);
                this._entries.splice(i, 1);
                removed = true;
            }
        }
        if (removed)
            this._native.store_deleteIndex(this.name, name);
    };
    IDBObjectStore.prototype.index = function (name) {
        for (var i = 0; i < this._entries.length; i++) {
            if (Object.prototype.hasOwnProperty.call(this._entries[i], name))
                return this._entries[i][name];
        }
        return undefined;
    };

    function IDBIndex(name, keyPath, options, store) {
        this.name = name;
        this.keyPath = keyPath;
        this.unique = !!(options && options.unique === true);
        this.objectStore = store.name;
        this.multiEntry = false;
        this._store = store;
    }
    IDBIndex.prototype._transactionOf = function () {
        return this._store.transaction;
    };
    IDBIndex.prototype.count = function (key) {
        return storeCount(this._store, this, key);
    };
    IDBIndex.prototype.get = function (key) {
        return storeGet(this._store, this, key);
    };
    IDBIndex.prototype.getKey = function (key) {
        return this.get(key);
    };
    IDBIndex.prototype.getAll = function () {
        return this.get('id');
    };
    IDBIndex.prototype.getAllKeys = function () {
        return this.getAll();
    };
    IDBIndex.prototype.openKeyCursor = function () {
        return storeKeyCursor(this._store, this, this.keyPath);
    };
    IDBIndex.prototype.openCursor = function () {
        return storeCursor(this._store, this);
    };

    function IDBCursor(source, primaryKey, request, answer) {
        this.source = source;
        this.primaryKey = primaryKey;
        this.direction = 'next';
        this._request = request;
        this._rows = answer ? parseRows(answer) : [];
        this._position = this._rows.length > 0 ? 0 : -1;
    }
    // A value stored whole under its key comes in a cursor's rows as {"\u0000key": key,
    // "\u0000value": value}; a record of fields is its own row and holds its key.
    function isWholeRow(row) {
        return row !== null && typeof row === 'object' && Object.prototype.hasOwnProperty.call(row, '\u0000value');
    }
    IDBCursor.prototype._row = function () {
        if (this._position < 0 || this._position >= this._rows.length)
            return undefined;
        var row = this._rows[this._position];
        return isWholeRow(row) ? row['\u0000value'] : row;
    };
    Object.defineProperty(IDBCursor.prototype, 'key', {
        get: function () {
            if (this._position < 0 || this._position >= this._rows.length)
                return undefined;
            var row = this._rows[this._position];
            // A store's cursor gives the row's key; an index's, the value's member it indexes.
            if (isWholeRow(row) && this.source instanceof IDBObjectStore)
                return row['\u0000key'];
            var value = this._row();
            return value !== null && typeof value === 'object' ? value[this.source.keyPath] : undefined;
        },
        enumerable: true,
        configurable: true
    });
    IDBCursor.prototype.advance = function (count) {
        this._position += count;
        if (this._position < this._rows.length && this._request.onsuccess) {
            this._request.result = this;
            this._request.onsuccess({ target: this._request });
        }
    };
    IDBCursor.prototype['continue'] = function () {
        this._position += 1;
        if (!this._request.onsuccess)
            return;
        this._request.result = this._position < this._rows.length ? this : null;
        this._request.onsuccess({ target: this._request });
    };
    IDBCursor.prototype['delete'] = function () {
        this._rows = [];
    };
    IDBCursor.prototype.continuePrimaryKey = function (key, primaryKey) {};
    IDBCursor.prototype.update = function (value) {};

    function IDBCursorWithValue(source, primaryKey, request, answer) {
        IDBCursor.call(this, source, primaryKey, request, answer);
    }
    extend(IDBCursorWithValue, IDBCursor);
    Object.defineProperty(IDBCursorWithValue.prototype, 'value', {
        get: function () { return this._row(); },
        enumerable: true,
        configurable: true
    });

    exports.indexedDB = new IDBFactory();
});
