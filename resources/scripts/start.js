require("entry");
}());
