/* Keeps the open page of a book in the address bar ("#/page/12"), so that a
 * reader can bookmark a page and the browser's back button turns pages.
 * Written for Pagewright Studio's published books. */
var SWFAddress = (function () {
    "use strict";
    var listeners = [];

    function value() {
        var hash = window.location.hash || "";
        return hash.charAt(0) === "#" ? hash.substring(1) : hash;
    }

    function notify() {
        var current = value();
        for (var i = 0; i < listeners.length; i++) {
            listeners[i](current);
        }
    }

    window.addEventListener("hashchange", notify);

    return {
        getValue: value,
        setValue: function (text) {
            if (text !== value()) {
                window.location.hash = text;
            }
        },
        setTitle: function (text) {
            document.title = text;
        },
        addListener: function (listener) {
            listeners.push(listener);
        }
    };
})();
