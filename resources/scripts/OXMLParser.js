// OXMLParser.js: the XML parser of the page layer. It runs first, on the bare global
// object, and offers exactly one name to the page: window.DOMParser.
(function (window) {
    'use strict';
    var xmldom = __ostrelPackage("@xmldom/xmldom");
    window.DOMParser = xmldom.DOMParser;
})(this);
