var wx = require("minigame");
}());
