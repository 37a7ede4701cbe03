// The mini-game API functions only the embedding application can carry out:
// one-shot host calls (account, payment, toasts, dialogs, sharing, location),
// and page-side objects with a counterpart in the host (the update manager,
// native buttons, banner, rewarded-video and interstitial ads). Everything goes
// through the runtime channel; this side keeps each object's state so the
// game's promises settle by the host's messages. Also the open-data context
// behind sharedCanvas, the share-content provider, and the calls that do
// nothing or succeed locally.
//
// The host receives the game's options as they are: a host registering the
// payment, login, user-info or location calls must treat them as untrusted.

define("minigameHost", function (module, exports, require) {
    var native = require("native");
    var global = require("global");
    var channel = require("runtimeChannel");

    var PromiseClass = native.jsengine === "jsc" ? require("promise").Promise : global.Promise;

    var api = {};

    function isObject(value) {
        return value !== null && typeof value === "object";
    }

    // Host calls: each answer of the host runs success or fail, then complete.

    var HOST_CALLS = [
        ["navigateToMiniProgram", "NavigateToMiniProgram@"],
        ["getUserInfo", "GetUserInfo@"],
        ["login", "Login@"],
        ["checkSession", "CheckSession@"],
        ["authorize", "Authorize@"],
        ["checkIsUserAdvisedToRest", "CheckIsUserAdvisedToRest@"],
        ["openSetting", "OpenSetting@"],
        ["getSetting", "GetSetting@"],
        ["openCustomerServiceConversation", "OpenCustomerServiceConversation@"],
        ["getWeRunData", "GetRunData@"],
        ["openCard", "OpenCard@"],
        ["addCard", "AddCard@"],
        ["showToast", "ShowToast@"],
        ["hideToast", "HideToast@"],
        ["showModal", "ShowModal@"],
        ["showLoading", "ShowLoading@"],
        ["hideLoading", "HideLoading@"],
        ["showActionSheet", "ShowActionSheet@"],
        ["setMenuStyle", "SetMenuStyle@"],
        ["getShareInfo", "GetShareInfo@"],
        ["showShareMenu", "ShowShareMenu@"],
        ["hideShareMenu", "HideShareMenu@"],
        ["updateShareMenu", "UpdateShareMenu@"],
        ["shareAppMessage", "ShareAppMessage@"],
        ["requestMidasPayment", "RequestPayment@"],
        ["getLocation", "GetLocation@"]
    ];

    HOST_CALLS.forEach(function (entry) {
        var type = entry[1];
        api[entry[0]] = function (options) {
            new channel.RuntimeCall(type, options);
        };
    });

    // The common base of every class with a counterpart in the host.
    function HostObject() {}

    // Update manager: one per context, never destroyed.

    function UpdateManager() {
        channel.createRuntimeObject("UpdateManager", this).announce({});
    }
    UpdateManager.prototype = Object.create(HostObject.prototype);
    UpdateManager.prototype.constructor = UpdateManager;

    UpdateManager.prototype.applyUpdate = function () {
        channel.runtimeObjectOf(this).send("apply", {});
    };

    [["onCheckForUpdate", "check"], ["onUpdateReady", "ready"], ["onUpdateFailed", "failed"]].forEach(function (pair) {
        UpdateManager.prototype[pair[0]] = function (listener) {
            channel.runtimeObjectOf(this).listeners.on(pair[1], listener);
        };
    });

    var updateManager = null;
    api.getUpdateManager = function () {
        if (!updateManager)
            updateManager = new UpdateManager();
        return updateManager;
    };

    // Changes after destroy are kept on this side and not sent: the host has forgotten the object.
    function sendUnlessDestroyed(object, cmd, data) {
        if (!object.destroyed)
            object.send(cmd, data);
    }

    // A style object whose members send "style" to the host when they change.
    function styleAccessors(object, names, configurable) {
        var style = {};
        names.forEach(function (name) {
            Object.defineProperty(style, name, {
                get: function () { return object.style[name]; },
                set: function (value) {
                    if (value === object.style[name])
                        return;
                    object.style[name] = value;
                    sendUnlessDestroyed(object, "style", { prop: name, value: value });
                },
                enumerable: true,
                configurable: configurable
            });
        });
        return style;
    }

    // Native buttons.

    var BUTTON_STYLE = ["left", "top", "width", "height", "color", "backgroundColor", "borderColor", "borderWidth",
        "borderRadius", "textAlign", "fontSize", "lineHeight"];

    function diskPathOf(image) {
        return typeof image === "string" ? native.fs.toDiskPath(image) : "";
    }

    function Button(options, tapAction) {
        if (!isObject(options))
            options = {};
        var styleOption = isObject(options.style) ? options.style : {};
        var object = channel.createRuntimeObject("Button", this);
        object.buttonType = options.type;
        object.text = options.text;
        object.style = {};
        BUTTON_STYLE.forEach(function (name) { object.style[name] = styleOption[name]; });
        var disk = diskPathOf(options.image);
        if (disk !== "")
            object.image = options.image;
        object.announce({ type: object.buttonType, text: object.text, image: disk, style: object.style });

        Object.defineProperty(this, "image", {
            get: function () { return object.image; },
            set: function (value) {
                if (value === object.image)
                    return;
                object.image = value;
                if (object.destroyed)
                    return;
                var path = diskPathOf(value);
                if (path !== "") {
                    object.send("prop", { prop: "image", value: path });
                    return;
                }
                native.fs.downloadFile(value, "", "", {
                    onSuccess: function (stored) {
                        // A later image or a destroy made this download stale.
                        if (object.image === value)
                            sendUnlessDestroyed(object, "prop", { prop: "image", value: stored });
                    },
                    onError: function () {}
                });
            },
            enumerable: true,
            configurable: false
        });
        if (disk === "")
            this.image = options.image;

        [["type", "buttonType"], ["text", "text"]].forEach(function (pair) {
            var key = pair[1];
            Object.defineProperty(this, pair[0], {
                get: function () { return object[key]; },
                set: function (value) {
                    if (value === object[key])
                        return;
                    object[key] = value;
                    sendUnlessDestroyed(object, "prop", { prop: pair[0], value: value });
                },
                enumerable: true,
                configurable: false
            });
        }, this);

        var style = styleAccessors(object, BUTTON_STYLE, false);
        this.style = style;

        object.listeners.on("click", function () {
            tapAction(function (result) { object.listeners.emit("tap", result); });
        });
    }
    Button.prototype = Object.create(HostObject.prototype);
    Button.prototype.constructor = Button;

    Button.prototype.show = function () {
        var object = channel.runtimeObjectOf(this);
        if (object)
            object.send("show", {});
    };

    Button.prototype.hide = function () {
        var object = channel.runtimeObjectOf(this);
        if (object)
            object.send("hide", {});
    };

    Button.prototype.destroy = function () {
        var object = channel.runtimeObjectOf(this);
        if (object)
            object.destroy();
    };

    Button.prototype.onTap = function (listener) {
        var object = channel.runtimeObjectOf(this);
        if (object)
            object.listeners.on("tap", listener);
    };

    Button.prototype.offTap = function (listener) {
        var object = channel.runtimeObjectOf(this);
        if (object)
            object.listeners.off("tap", listener);
    };

    function tapCall(type, extra) {
        return function (complete) {
            var options = extra ? extra() : {};
            options.complete = complete;
            new channel.RuntimeCall(type, options);
        };
    }

    api.createUserInfoButton = function (options) {
        var settings = isObject(options) ? options : {};
        return new Button(options, tapCall("UserInfoButtonTap@", function () {
            return {
                withCredentials: settings.withCredentials,
                lang: settings.lang === undefined ? "zh_CN" : settings.lang
            };
        }));
    };

    api.createFeedbackButton = function (options) {
        return new Button(options, tapCall("FeedbackButtonTap@"));
    };

    api.createOpenSettingButton = function (options) {
        return new Button(options, tapCall("OpenSettingButtonTap@"));
    };

    api.createGameClubButton = function (options) {
        return new Button(options, tapCall("GameClubButtonTap@"));
    };

    // Ads. A promise the host settles later is kept with its resolve and reject.

    function deferred() {
        var record = {};
        record.promise = new PromiseClass(function (resolve, reject) {
            record.resolve = resolve;
            record.reject = reject;
        });
        return record;
    }

    function rejected(reason) {
        return arguments.length ? PromiseClass.reject(reason) : PromiseClass.reject();
    }

    // on/off pairs of an ad: the host's messages are re-emitted under these names once the ad
    // has updated its state.
    function addAdListeners(prototype, pairs) {
        pairs.forEach(function (pair) {
            prototype["on" + pair[0]] = function (listener) {
                var object = channel.runtimeObjectOf(this);
                if (object)
                    object.listeners.on(pair[1], listener);
            };
            prototype["off" + pair[0]] = function (listener) {
                var object = channel.runtimeObjectOf(this);
                if (object)
                    object.listeners.off(pair[1], listener);
            };
        });
    }

    function destroyAd() {
        var object = channel.runtimeObjectOf(this);
        if (object)
            object.destroy();
    }

    var BANNER_STYLE = ["left", "top", "width", "height"];

    function BannerAd(options) {
        if (!isObject(options))
            options = {};
        var object = channel.createRuntimeObject("BannerAd", this);
        var styleOption = isObject(options.style) ? options.style : {};
        object.style = {};
        BANNER_STYLE.forEach(function (name) {
            object.style[name] = styleOption[name] === undefined ? 0 : styleOption[name];
        });
        object.announce({
            adUnitId: options.adUnitId,
            style: { left: object.style.left, top: object.style.top, width: object.style.width,
                height: object.style.height }
        });
        this.adUnitId = options.adUnitId;

        var style = styleAccessors(object, BANNER_STYLE, true);
        style.realWidth = object.style.width;
        style.realHeight = object.style.height;
        this.style = style;

        object.shown = false;
        object.loaded = false;
        object.pendingShow = null;

        object.listeners.on("load", function (data) {
            object.loaded = true;
            var pending = object.pendingShow;
            if (pending) {
                if (!object.shown) {
                    object.send("show", {});
                    object.shown = true;
                }
                pending.resolve();
            }
            object.listeners.emit("load_", data);
        });
        object.listeners.on("_error", function (data) {
            object.loaded = false;
            var pending = object.pendingShow;
            object.pendingShow = null;
            if (pending)
                pending.reject();
            object.listeners.emit("error_", data);
        });
        object.listeners.on("resize", function (data) {
            if (isObject(data)) {
                style.realWidth = data.width;
                style.realHeight = data.height;
            }
            object.listeners.emit("resize_", data);
        });
        Object.freeze(this);
    }
    BannerAd.prototype = Object.create(HostObject.prototype);
    BannerAd.prototype.constructor = BannerAd;

    BannerAd.prototype.show = function () {
        var object = channel.runtimeObjectOf(this);
        if (!object)
            return rejected();
        if (object.shown)
            return PromiseClass.resolve();
        if (object.loaded) {
            object.send("show", {});
            object.shown = true;
            return PromiseClass.resolve();
        }
        if (!object.pendingShow)
            object.pendingShow = deferred();
        return object.pendingShow.promise;
    };

    // A show still waiting for "load" is rejected: a promise no message can settle any more
    // would leave the game waiting for ever.
    BannerAd.prototype.hide = function () {
        var object = channel.runtimeObjectOf(this);
        if (!object)
            return;
        if (object.shown) {
            object.shown = false;
            object.send("hide", {});
        }
        var pending = object.pendingShow;
        object.pendingShow = null;
        if (pending)
            pending.reject();
    };

    BannerAd.prototype.destroy = destroyAd;
    BannerAd.prototype.destory = function () { this.destroy(); };
    addAdListeners(BannerAd.prototype, [["Load", "load_"], ["Error", "error_"], ["Resize", "resize_"]]);

    // Rewarded-video and interstitial ads: loading from construction, and again after each close.
    function makeFullScreenAd(self, type, options, showingText) {
        if (!isObject(options))
            options = {};
        var object = channel.createRuntimeObject(type, self);
        object.announce({ adUnitId: options.adUnitId });
        object.shown = false;
        object.loaded = false;
        object.pendingLoad = null;
        object.showingText = showingText;
        object.listeners.on("load", function (data) {
            object.loaded = true;
            if (object.pendingLoad)
                object.pendingLoad.resolve();
            object.listeners.emit("load_", data);
        });
        object.listeners.on("_error", function (data) {
            object.loaded = false;
            var pending = object.pendingLoad;
            object.pendingLoad = null;
            if (pending)
                pending.reject();
            object.listeners.emit("error_", data);
        });
        object.listeners.on("close", function (data) {
            object.shown = false;
            object.loaded = false;
            object.pendingLoad = null;
            self.load();
            object.listeners.emit("close_", data);
        });
        self.load();
    }

    function loadAd() {
        var object = channel.runtimeObjectOf(this);
        if (!object)
            return rejected();
        if (object.pendingLoad)
            return object.pendingLoad.promise;
        if (object.shown)
            return rejected({ errMsg: object.showingText });
        object.send("load", {});
        object.pendingLoad = deferred();
        return object.pendingLoad.promise;
    }

    function showAd() {
        var object = channel.runtimeObjectOf(this);
        if (!object)
            return rejected();
        if (object.shown)
            return PromiseClass.resolve();
        if (object.loaded) {
            object.send("show", {});
            object.shown = true;
            object.pendingLoad = null;
            return PromiseClass.resolve();
        }
        return rejected({ errMsg: "no advertisement data available, please invoke load()" });
    }

    var FULL_SCREEN_EVENTS = [["Load", "load_"], ["Error", "error_"], ["Close", "close_"]];

    function RewardedVideoAd(options) {
        makeFullScreenAd(this, "RewardedVideoAd", options, "can't invoke load() while video-ad is showed");
    }
    RewardedVideoAd.prototype = Object.create(HostObject.prototype);
    RewardedVideoAd.prototype.constructor = RewardedVideoAd;
    RewardedVideoAd.prototype.load = loadAd;
    RewardedVideoAd.prototype.show = showAd;
    RewardedVideoAd.prototype.isReady = function () {
        var object = channel.runtimeObjectOf(this);
        return !!(object && object.loaded);
    };
    addAdListeners(RewardedVideoAd.prototype, FULL_SCREEN_EVENTS);

    function InterstitialAd(options) {
        makeFullScreenAd(this, "InterstitialAd", options, "can't invoke load() while interstitial-ad is showed");
    }
    InterstitialAd.prototype = Object.create(HostObject.prototype);
    InterstitialAd.prototype.constructor = InterstitialAd;
    InterstitialAd.prototype.load = loadAd;
    InterstitialAd.prototype.show = showAd;
    InterstitialAd.prototype.destroy = destroyAd;
    InterstitialAd.prototype.destory = function () { this.destroy(); };
    addAdListeners(InterstitialAd.prototype, FULL_SCREEN_EVENTS);

    api.createBannerAd = function (options) {
        return new BannerAd(options);
    };

    var rewardedVideoAd = null;
    api.createRewardedVideoAd = function (options) {
        if (!rewardedVideoAd)
            rewardedVideoAd = new RewardedVideoAd(options);
        return rewardedVideoAd;
    };

    api.createInterstitialAd = function (options) {
        return new InterstitialAd(options);
    };

    [UpdateManager, Button, BannerAd, RewardedVideoAd, InterstitialAd].forEach(channel.makePrototypeReadOnly);

    // Sharing: the host asks for the content through the global event "shareAppMessage".

    var shareProvider = null;
    api.onShareAppMessage = function (provider) {
        if (typeof provider === "function")
            shareProvider = provider;
    };
    api.offShareAppMessage = function () {
        shareProvider = null;
    };

    var shareAppMessage = api.shareAppMessage;
    channel.onRuntimeEvent("shareAppMessage", function () {
        shareAppMessage(shareProvider ? shareProvider() : {});
    });

    // The open-data context: one per context; its canvas is sharedCanvas.

    var openDataContext = null;
    function getOpenDataContext() {
        if (!openDataContext)
            openDataContext = { canvas: native.createCanvas(false), postMessage: function () {} };
        return openDataContext;
    }
    api.getOpenDataContext = getOpenDataContext;

    api.onMessage = function () {};
    api.postMessage = function () {};

    // Cloud storage is not kept anywhere: the calls succeed here and send nothing.
    api.setUserCloudStorage = function (options) {
        channel.callSuccessAsync(options, {});
    };
    api.removeUserCloudStorage = function (options) {
        channel.callSuccessAsync(options, {});
    };

    exports.api = api;
    exports.getOpenDataContext = getOpenDataContext;
});
