// The mini-game file manager over the script fs object: asynchronous
// operations that answer an options object in a later frame, synchronous
// twins that return or throw, one manager per context. Failures carry the
// text of the fs error code and the paths involved, without the api name.

define("minigameFiles", function (module, exports, require) {
    var native = require("native");
    var channel = require("runtimeChannel");

    var ERROR_TEXTS = [
        "ok",
        "fail no such file or directory ",
        "fail file not exist ",
        "fail not a directory ",
        "fail directory not empty ",
        "fail illegal operation on a directory ",
        "fail permission denied ",
        "fail file already exists ",
        "fail operation not permitted ",
        "fail file could not be read ",
        "fail storage quota exceeded ",
        "fail the disk is full ",
        "fail the file size limit was reached ",
        "fail the disk is read-only "
    ];

    function errorText(code) {
        return ERROR_TEXTS[code];
    }

    function Stats() {}
    Stats.prototype.isDirectory = function () {
        return (this.mode & 0xF000) === 0x4000;
    };
    Stats.prototype.isFile = function () {
        return (this.mode & 0xF000) === 0x8000;
    };

    function statsOf(description) {
        return Object.setPrototypeOf(description, Stats.prototype);
    }

    function statResult(text, isList) {
        var parsed = JSON.parse(text);
        if (!isList)
            return statsOf(parsed);
        // Names and descriptions alternate: name, description, name, description, ...
        var list = [];
        for (var i = 0; i + 1 < parsed.length; i += 2)
            list.push({ path: parsed[i], stats: statsOf(parsed[i + 1]) });
        return list;
    }

    function isText(data) {
        return typeof data === "string" || data instanceof String;
    }

    // Asynchronous operations.

    function parameterFailure(name, options, detail) {
        var message = name + ":fail parameter error: " + detail + ";";
        channel.consoleError(message);
        channel.callFail(options, { errMsg: message });
    }

    function checkOptions(name, options, members) {
        if (options === null || typeof options !== "object") {
            parameterFailure(name, options, "parameter should be Object instead of " + typeof options);
            return false;
        }
        for (var i = 0; i < members.length; i++) {
            var value = options[members[i]];
            if (typeof value !== "string" || value === "") {
                parameterFailure(name, options,
                    "parameter." + members[i] + " should be String instead of " + typeof value);
                return false;
            }
        }
        return true;
    }

    // `call` receives the callbacks object; `result` builds the success result from the fs
    // answer; `suffix` the words after the code's text.
    function asyncOperation(name, members, call, result, suffix) {
        return function (options) {
            if (!checkOptions(name, options, members))
                return;
            call(options, {
                onSuccess: function () {
                    channel.callSuccessAsync(options, result ? result.apply(null, arguments) : { errMsg: "ok" });
                },
                onError: function (code) {
                    channel.callFailAsync(options, { errMsg: errorText(code) + (suffix ? suffix(options) : "") });
                }
            });
        };
    }

    function pathOf(key) {
        return function (options) { return options[key]; };
    }

    var fs = native.fs;
    var manager = {};

    manager.access = asyncOperation("access", ["path"], function (o, cb) {
        fs.access(o.path, cb, true);
    }, null, pathOf("path"));

    manager.accessSync = function (path) {
        checkArguments([["path", path]]);
        syncCall(function (cb) { fs.access(path, cb, false); }, path);
        return true;
    };

    manager.appendFile = asyncOperation("appendFile", ["filePath"], function (o, cb) {
        if (isText(o.data))
            fs.appendFileString(o.filePath, String(o.data), cb, true);
        else
            fs.appendFileBin(o.filePath, o.data, cb, true);
    }, null, pathOf("filePath"));

    manager.appendFileSync = function (path, data) {
        checkArguments([["path", path]]);
        syncCall(function (cb) {
            if (isText(data))
                fs.appendFileString(path, String(data), cb, false);
            else
                fs.appendFileBin(path, data, cb, false);
        }, path);
    };

    manager.copyFile = asyncOperation("copyFile", ["srcPath", "destPath"], function (o, cb) {
        fs.copyFile(o.srcPath, o.destPath, cb, true);
    }, null, function (o) { return o.srcPath + " -> " + o.destPath; });

    manager.copyFileSync = function (srcPath, destPath) {
        checkArguments([["srcPath", srcPath], ["destPath", destPath]]);
        syncCall(function (cb) { fs.copyFile(srcPath, destPath, cb, false); }, srcPath + " -> " + destPath);
    };

    manager.getFileInfo = asyncOperation("getFileInfo", ["filePath"], function (o, cb) {
        fs.statFile(o.filePath, false, cb, true);
    }, function (text) {
        return { errMsg: "ok", size: JSON.parse(text).size };
    }, null);

    manager.getSavedFileList = function (options) {
        fs.getSavedFileList({
            onSuccess: function (text) {
                channel.callSuccessAsync(options, { errMsg: "getSavedFileList:ok", fileList: JSON.parse(text) });
            },
            onError: function () {
                channel.callFailAsync(options, { errMsg: "fail" });
            }
        });
    };

    manager.mkdir = asyncOperation("mkdir", ["dirPath"], function (o, cb) {
        fs.mkdir(o.dirPath, !!o.recursive, cb, true);
    }, null, pathOf("dirPath"));

    manager.mkdirSync = function (dirPath, recursive) {
        checkArguments([["dirPath", dirPath]]);
        syncCall(function (cb) { fs.mkdir(dirPath, !!recursive, cb, false); }, dirPath);
    };

    manager.readdir = asyncOperation("readdir", ["dirPath"], function (o, cb) {
        fs.readDir(o.dirPath, cb, true);
    }, function (text) {
        return { errMsg: "ok", files: JSON.parse(text) };
    }, pathOf("dirPath"));

    manager.readdirSync = function (dirPath) {
        checkArguments([["dirPath", dirPath]]);
        return JSON.parse(syncCall(function (cb) { fs.readDir(dirPath, cb, false); }, dirPath));
    };

    manager.readFile = asyncOperation("readFile", ["filePath"], function (o, cb) {
        fs.readFile(o.filePath, cb, o.encoding ? 0 : 1, true);
    }, function (data) {
        return { errMsg: "ok", data: data };
    }, pathOf("filePath"));

    manager.readFileSync = function (filePath, encoding) {
        checkArguments([["filePath", filePath]]);
        var mode;
        if (encoding === undefined || encoding === "binary")
            mode = 1;
        else if (encoding === "utf-8" || encoding === "utf8")
            mode = 0;
        else
            throw new Error("readFileSync with encoding(" + encoding + ") not support");
        return syncCall(function (cb) { fs.readFile(filePath, cb, mode, false); }, filePath);
    };

    manager.removeSavedFile = asyncOperation("removeSavedFile", ["filePath"], function (o, cb) {
        fs.removeSavedFile(o.filePath, cb);
    }, null, pathOf("filePath"));

    function renameSuffix(oldPath, newPath) {
        return ", rename " + oldPath + " -> " + newPath;
    }

    manager.rename = asyncOperation("rename", ["oldPath", "newPath"], function (o, cb) {
        fs.renameFile(o.oldPath, o.newPath, cb, true);
    }, null, function (o) { return renameSuffix(o.oldPath, o.newPath); });

    manager.renameSync = function (oldPath, newPath) {
        checkArguments([["oldPath", oldPath], ["newPath", newPath]]);
        syncCall(function (cb) { fs.renameFile(oldPath, newPath, cb, false); }, renameSuffix(oldPath, newPath));
    };

    manager.rmdir = asyncOperation("rmdir", ["dirPath"], function (o, cb) {
        fs.rmdir(o.dirPath, !!o.recursive, cb, true);
    }, null, pathOf("dirPath"));

    manager.rmdirSync = function (dirPath, recursive) {
        checkArguments([["dirPath", dirPath]]);
        syncCall(function (cb) { fs.rmdir(dirPath, !!recursive, cb, false); }, dirPath);
    };

    manager.saveFile = asyncOperation("saveFile", ["tempFilePath"], function (o, cb) {
        fs.saveFile(o.tempFilePath, o.filePath || "", cb, true);
    }, function (path) {
        return { errMsg: "ok", savedFilePath: path };
    }, null);

    manager.saveFileSync = function (tempFilePath, filePath) {
        checkArguments([["tempFilePath", tempFilePath]]);
        return syncCall(function (cb) { fs.saveFile(tempFilePath, filePath || "", cb, false); }, "");
    };

    manager.stat = asyncOperation("stat", ["path"], function (o, cb) {
        fs.statFile(o.path, !!o.recursive, cb, true);
    }, function (text, isList) {
        return { errMsg: "ok", stats: statResult(text, isList) };
    }, pathOf("path"));

    manager.statSync = function (path, recursive) {
        checkArguments([["path", path]]);
        var isList = false;
        var text = syncCall(function (cb) {
            fs.statFile(path, recursive, cb, false);
        }, path, function (value, list) { isList = !!list; return value; });
        return statResult(text, isList);
    };

    manager.unlink = asyncOperation("unlink", ["filePath"], function (o, cb) {
        fs.unlink(o.filePath, cb, true);
    }, null, pathOf("filePath"));

    manager.unlinkSync = function (filePath) {
        checkArguments([["filePath", filePath]]);
        syncCall(function (cb) { fs.unlink(filePath, cb, false); }, filePath);
    };

    manager.unzip = asyncOperation("unzip", ["zipFilePath", "targetPath"], function (o, cb) {
        fs.unzipFile(o.zipFilePath, o.targetPath, cb);
    }, null, function (o) { return ", unzip " + o.zipFilePath + " -> " + o.targetPath; });

    function writeCall(path, data, cb, async) {
        if (isText(data))
            fs.writeFileString(path, String(data), cb, async);
        else
            fs.writeFileBin(path, data, cb, async);
    }

    manager.writeFile = asyncOperation("writeFile", ["filePath"], function (o, cb) {
        writeCall(o.filePath, o.data, cb, true);
    }, null, pathOf("filePath"));

    manager.writeFileSync = function (path, data) {
        checkArguments([["path", path]]);
        syncCall(function (cb) { writeCall(path, data, cb, false); }, path);
    };

    // Synchronous forms.

    function checkArguments(pairs) {
        pairs.forEach(function (pair) {
            if (typeof pair[1] !== "string" || pair[1] === "")
                throw new Error(pair[0] + "must be a string");
        });
    }

    // The fs call answers before it returns; its failure is thrown here, after it.
    function syncCall(call, suffix, keep) {
        var failed = false;
        var message;
        var result;
        call({
            onSuccess: function (value, extra) {
                result = keep ? keep(value, extra) : value;
            },
            onError: function (code) {
                failed = true;
                message = errorText(code) + suffix;
            }
        });
        if (failed)
            throw new Error(message);
        return result;
    }

    var api = {
        getFileSystemManager: function () { return manager; },
        getSavedFileInfo: function () { channel.consoleError("getSavedFileInfo"); }
    };
    ["access", "getFileInfo", "getSavedFileList", "mkdir", "readdir", "readFile", "removeSavedFile", "rmdir",
        "saveFile", "stat", "unlink", "writeFile"].forEach(function (name) {
        api[name] = manager[name];
    });

    exports.api = api;
});
