/* Embeds the book's movie in its page, or leaves the page's own message in
 * place when the browser has no player for it. Written for Pagewright
 * Studio's published books. */
var swfobject = (function () {
    "use strict";

    function hasPlayer() {
        var types = navigator.mimeTypes;
        return !!(types && types["application/x-shockwave-flash"] &&
                  types["application/x-shockwave-flash"].enabledPlugin);
    }

    function encodeVars(vars) {
        var parts = [];
        for (var key in vars) {
            if (Object.prototype.hasOwnProperty.call(vars, key)) {
                parts.push(encodeURIComponent(key) + "=" + encodeURIComponent(vars[key]));
            }
        }
        return parts.join("&");
    }

    function build(url, width, height, vars, params, attributes) {
        var movie = document.createElement("object");
        movie.setAttribute("type", "application/x-shockwave-flash");
        movie.setAttribute("data", url);
        movie.setAttribute("width", width);
        movie.setAttribute("height", height);
        for (var name in attributes) {
            if (Object.prototype.hasOwnProperty.call(attributes, name)) {
                movie.setAttribute(name, attributes[name]);
            }
        }
        var all = {};
        for (var p in params) {
            if (Object.prototype.hasOwnProperty.call(params, p)) {
                all[p] = params[p];
            }
        }
        all.movie = url;
        all.flashvars = encodeVars(vars || {});
        for (var key in all) {
            var param = document.createElement("param");
            param.setAttribute("name", key);
            param.setAttribute("value", all[key]);
            movie.appendChild(param);
        }
        return movie;
    }

    function embedSWF(url, targetId, width, height, version, installerUrl, vars, params, attributes) {
        var place = function () {
            var target = document.getElementById(targetId);
            if (!target || !hasPlayer()) {
                return;
            }
            target.innerHTML = "";
            target.appendChild(build(url, width, height, vars, params || {}, attributes || {}));
        };
        if (document.readyState === "loading") {
            document.addEventListener("DOMContentLoaded", place);
        } else {
            place();
        }
    }

    return { embedSWF: embedSWF, hasPlayer: hasPlayer };
})();
