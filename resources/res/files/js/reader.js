/* Shows a published Pagewright Studio book in the browser: reads the book
 * XML from the book data script (which a page opened from disk can load)
 * or else from the end of the data movie, and lays its pages out as
 * spreads. Plain script, no network access beyond the book's own folder. */
(function () {
    "use strict";

    var FILES = "files/";
    var DATA_MOVIE = FILES + "res/other/mag.swf";
    var DATA_SCRIPT = FILES + "js/bookdata.js";
    var PAGE_NAME_EXTENSIONS = [".jpg", ".png", ".gif", ".jpeg"];
    var MAX_PROBED_PAGES = 2000;
    var EDGE = 0.1; // share of the spread's width on each side that turns a page

    var book = document.getElementById("book");
    if (!book || (window.swfobject && swfobject.hasPlayer && swfobject.hasPlayer())) {
        return; // the Flash player of old shows the book
    }

    var reader = {
        pages: [],
        spreads: [],
        current: 0,
        pageWidth: 0,
        pageHeight: 0,
        ltr: true,
        startPage: 1
    };
    var ui = {};

    function make(tag, className, parent) {
        var node = document.createElement(tag);
        if (className) {
            node.className = className;
        }
        if (parent) {
            parent.appendChild(node);
        }
        return node;
    }

    /* ---- values from the book XML ---- */

    function number(element, name, fallback) {
        var value = parseFloat(element.getAttribute(name));
        return isFinite(value) ? value : fallback;
    }

    function flag(element, name, fallback) {
        var value = (element.getAttribute(name) || "").toLowerCase();
        return value === "true" ? true : value === "false" ? false : fallback;
    }

    function text(element, name) {
        return element.getAttribute(name) || "";
    }

    // 0xRRGGBB or 0xAARRGGBB; a colour without alpha bits is opaque.
    function cssColour(value, alpha) {
        value = Math.max(0, Math.floor(value));
        var rgb = value % 0x1000000;
        if (alpha === undefined) {
            var high = Math.floor(value / 0x1000000) % 256;
            alpha = high === 0 ? 1 : high / 255;
        }
        return "rgba(" + (rgb >> 16) + "," + ((rgb >> 8) & 255) + "," + (rgb & 255) + "," +
               Math.min(1, Math.max(0, alpha)) + ")";
    }

    function isWebAddress(path) {
        return /^(https?:)?\/\//i.test(path);
    }

    // Book paths are relative to the files folder; a link may only lead to
    // the web, to mail or into the book's own folder.
    function filePath(path) {
        path = path.replace(/\\/g, "/");
        return isWebAddress(path) ? path : FILES + path.replace(/^\/+/, "");
    }

    function safeLink(address) {
        return /^(https?:|mailto:)/i.test(address) || !/^[a-z][a-z0-9+.\-]*:/i.test(address);
    }

    function linkOf(element) {
        var type = text(element, "linktype").toLowerCase();
        var target = text(element, "target") === "_self" ? "_self" : "_blank";
        if (type === "url" && text(element, "url") && safeLink(text(element, "url"))) {
            return { href: text(element, "url"), target: target };
        }
        if (type === "email" && text(element, "email")) {
            return { href: "mailto:" + text(element, "email"), target: "_self" };
        }
        if (type === "page") {
            return { page: Math.max(1, Math.floor(number(element, "page", 1))) };
        }
        return null;
    }

    function bookXmlFrom(buffer) {
        var bytes = new Uint8Array(buffer);
        if (bytes.length < 8) {
            throw new Error("it is too short");
        }
        var end = bytes.length - 4;
        var length = bytes[end] * 0x1000000 + (bytes[end + 1] << 16) + (bytes[end + 2] << 8) + bytes[end + 3];
        if (length === 0 || length > end - 4) {
            throw new Error("it holds no book");
        }
        return bookXmlOf(new TextDecoder("utf-8").decode(bytes.subarray(end - length, end)));
    }

    function bookXmlOf(source) {
        if (typeof source !== "string" || !source) {
            throw new Error("it holds no book");
        }
        var xml = new DOMParser().parseFromString(source, "application/xml");
        var root = xml.documentElement;
        if (!root || root.nodeName !== "book" || xml.getElementsByTagName("parsererror").length) {
            throw new Error("its book is no book XML");
        }
        return root;
    }

    function pagesOf(root) {
        var chapter = null;
        for (var c = root.firstElementChild; c && !chapter; c = c.nextElementSibling) {
            if (c.nodeName === "chapter") {
                chapter = c;
            }
        }
        var pages = [];
        for (var p = chapter ? chapter.firstElementChild : null; p; p = p.nextElementSibling) {
            if (p.nodeName !== "page" && p.nodeName !== "spreadpage") {
                continue;
            }
            var elements = [];
            for (var e = p.firstElementChild; e; e = e.nextElementSibling) {
                elements.push(e);
            }
            pages.push({
                spread: p.nodeName === "spreadpage",
                background: cssColour(number(p, "bgcolor", 0xFFCCCCCC)),
                elements: elements
            });
        }
        return pages;
    }

    function childNamed(element, name) {
        for (var c = element ? element.firstElementChild : null; c; c = c.nextElementSibling) {
            if (c.nodeName === name) {
                return c;
            }
        }
        return null;
    }

    // The text inside "kind(...)", or null for another kind.
    function inside(value, kind) {
        var found = new RegExp("^\\s*" + kind + "\\(([^)]*)\\)\\s*$", "i").exec(value || "");
        return found ? found[1] : null;
    }

    function numberIn(value, fallback) {
        var parsed = Number(String(value === undefined ? "" : value).trim());
        return String(value || "").trim() && isFinite(parsed) ? parsed : fallback;
    }

    // The book's background box: "color(value)", "gradient(type,outer,inner)"
    // or "image(path)", drawn behind the spreads with the box's alpha.
    function paintBackdrop(node, root) {
        var box = childNamed(childNamed(root, "background"), "box");
        var fill = box ? text(box, "background") : "";
        var colour = inside(fill, "color");
        var gradient = inside(fill, "gradient");
        var image = inside(fill, "image");
        if (colour !== null) {
            node.style.background = cssColour(numberIn(colour, 0), 1);
        } else if (gradient !== null) {
            var parts = gradient.split(",");
            var outer = cssColour(numberIn(parts[1], 0x999999), 1);
            var inner = cssColour(numberIn(parts[2], 0), 1);
            var type = (parts[0] || "").trim().toLowerCase();
            if (type.indexOf("linear") === 0) {
                var across = type.indexOf("horz") >= 0 || type.indexOf("horiz") >= 0;
                node.style.background = "linear-gradient(" + (across ? "to right" : "to bottom") + ", " + inner +
                                        ", " + outer + ")";
            } else {
                node.style.background = "radial-gradient(circle farthest-corner, " + inner + ", " + outer + ")";
            }
        } else if (image !== null && image.trim()) {
            node.style.backgroundImage = "url(\"" + encodeURI(filePath(image.trim())) + "\")";
            if (flag(box, "backgroundrepeat", false)) {
                node.style.backgroundRepeat = "repeat";
            } else {
                node.style.backgroundRepeat = "no-repeat";
                node.style.backgroundSize = "100% 100%";
            }
        } else {
            return;
        }
        node.style.opacity = String(Math.min(1, Math.max(0, number(box, "alpha", 1))));
        node.setAttribute("data-background", fill.trim());
    }

    /* ---- spreads and page numbers ---- */

    // The cover stands alone, as does a spread page; other pages pair up.
    // A spread page counts two page numbers, and a book that opens with one
    // leaves number 1 to the cover side it does not show.
    function layOut(pages) {
        var spreads = [];
        var numberOf = pages.length && pages[0].spread ? 2 : 1;
        pages.forEach(function (page, index) {
            page.index = index;
            page.number = numberOf;
            page.lastNumber = numberOf + (page.spread ? 1 : 0);
            numberOf = page.lastNumber + 1;
        });
        for (var i = 0; i < pages.length;) {
            var page = pages[i];
            var next = pages[i + 1];
            if (i === 0 || page.spread || !next || next.spread) {
                spreads.push([page]);
                i += 1;
            } else {
                spreads.push([page, next]);
                i += 2;
            }
        }
        return spreads;
    }

    function spreadOfNumber(pageNumber) {
        for (var s = 0; s < reader.spreads.length; ++s) {
            var pages = reader.spreads[s];
            if (pageNumber <= pages[pages.length - 1].lastNumber) {
                return s;
            }
        }
        return reader.spreads.length - 1;
    }

    function numbersOf(spread) {
        var first = spread[0].number;
        var last = spread[spread.length - 1].lastNumber;
        return first === last ? String(first) : first + "\u2013" + last;
    }

    /* ---- drawing ---- */

    function placed(node, element) {
        node.style.left = number(element, "left", 0) + "px";
        node.style.top = number(element, "top", 0) + "px";
        node.style.width = Math.max(0, number(element, "width", 0)) + "px";
        node.style.height = Math.max(0, number(element, "height", 0)) + "px";
        var rotation = number(element, "rotation", 0);
        if (rotation) {
            node.style.transform = "rotate(" + rotation + "deg)";
        }
        if (!flag(element, "mouseenabled", true)) {
            node.style.pointerEvents = "none";
        }
        return node;
    }

    function picture(source, parent) {
        var img = make("img", "", parent);
        img.alt = "";
        img.onload = function () {
            img.setAttribute("data-loaded", "true");
        };
        img.onerror = function () {
            img.setAttribute("data-loaded", "false");
        };
        img.src = source;
        return img;
    }

    function drawElement(element, parent) {
        var kind = element.nodeName;
        var src = text(element, "src");
        var node;
        if (kind === "img" || kind === "gif") {
            if (!src || /\.swf$/i.test(src)) {
                return; // a Flash clip: nothing a browser can show
            }
            node = make("div", "element picture");
            picture(filePath(src), node);
        } else if (kind === "vid") {
            node = make("div", "element video");
            var video = make("video", "", node);
            video.controls = true;
            video.preload = "none";
            if (text(element, "preview")) {
                video.poster = filePath(text(element, "preview"));
            }
            video.src = filePath(src);
        } else if (kind === "txt") {
            node = make("div", "element text");
            node.textContent = text(element, "content");
            node.style.color = cssColour(number(element, "color", 0), 1);
            node.style.fontSize = number(element, "size", 12) + "px";
            node.style.fontFamily = "\"" + text(element, "font").replace(/["\\]/g, "") + "\", sans-serif";
            node.style.fontWeight = flag(element, "bold", false) ? "bold" : "normal";
            node.style.fontStyle = flag(element, "italic", false) ? "italic" : "normal";
            node.style.textDecoration = flag(element, "underline", false) ? "underline" : "none";
            node.style.textAlign = /^(left|right|center|justify)$/.test(text(element, "align")) ?
                text(element, "align") : "left";
        } else if (kind === "area") {
            node = make("div", "element area");
            node.style.background = cssColour(number(element, "bgcolor", 0xFFFFFF), number(element, "alpha", 0.2));
        } else {
            return; // sounds and anything unknown have no place on the page
        }
        var link = kind === "vid" ? null : linkOf(element);
        if (link) {
            var anchor = make("a", "element link");
            anchor.href = link.page ? "#page=" + link.page : link.href;
            if (link.target) {
                anchor.target = link.target;
                anchor.rel = "noopener";
            }
            node.className = node.className.replace("element", "fill");
            anchor.appendChild(node);
            node = anchor;
        }
        parent.appendChild(placed(node, element));
    }

    function drawPage(page, side) {
        var width = reader.pageWidth * (page.spread ? 2 : 1);
        var node = make("div", "page " + side, ui.spread);
        node.setAttribute("data-page", page.number);
        node.style.width = width + "px";
        node.style.height = reader.pageHeight + "px";
        node.style.left = (side === "right" ? reader.pageWidth : 0) + "px";
        node.style.background = page.background;
        page.elements.forEach(function (element) {
            drawElement(element, node);
        });
        var label = make("div", "number", node);
        label.textContent = page.spread ? page.number + "\u2013" + page.lastNumber : page.number;
    }

    function show(index) {
        if (!reader.spreads.length) {
            return;
        }
        index = Math.max(0, Math.min(reader.spreads.length - 1, index));
        reader.current = index;
        var spread = reader.spreads[index];
        ui.spread.textContent = "";
        if (spread.length === 2) {
            drawPage(spread[0], reader.ltr ? "left" : "right");
            drawPage(spread[1], reader.ltr ? "right" : "left");
        } else if (spread[0].spread) {
            drawPage(spread[0], "left");
        } else {
            var cover = spread[0].index === 0;
            drawPage(spread[0], cover === reader.ltr ? "right" : "left");
        }
        book.setAttribute("data-current-page", spread[0].number);
        book.setAttribute("data-spread", numbersOf(spread));
        var lastPage = reader.pages[reader.pages.length - 1];
        ui.numbers.textContent = numbersOf(spread) + " / " + lastPage.lastNumber;
        ui.first.disabled = ui.previous.disabled = index === 0;
        ui.next.disabled = ui.last.disabled = index === reader.spreads.length - 1;
        var address = "#page=" + spread[0].number;
        if (window.location.hash !== address && window.history && history.replaceState) {
            history.replaceState(null, "", address);
        }
    }

    function fit() {
        if (!reader.pageWidth || !reader.pageHeight) {
            return;
        }
        var room = ui.stage.getBoundingClientRect();
        var spreadWidth = reader.pageWidth * 2;
        var scale = Math.min(room.width / spreadWidth, room.height / reader.pageHeight) * 0.96;
        scale = Math.max(scale, 0.01);
        ui.spread.style.width = spreadWidth + "px";
        ui.spread.style.height = reader.pageHeight + "px";
        ui.spread.style.left = (room.width - spreadWidth * scale) / 2 + "px";
        ui.spread.style.top = (room.height - reader.pageHeight * scale) / 2 + "px";
        ui.spread.style.transform = "scale(" + scale + ")";
        ui.spread.style.setProperty("--unscale", String(1 / scale));
    }

    /* ---- turning pages ---- */

    function turn(step) {
        show(reader.current + step);
    }

    function pageFromAddress() {
        var found = /(?:^#|[&\/])page[=\/](\d+)/.exec(window.location.hash || "");
        return found ? parseInt(found[1], 10) : 0;
    }

    function button(name, label, title, action) {
        var node = make("button", "control", ui.bar);
        node.type = "button";
        node.textContent = label;
        node.title = title;
        node.setAttribute("data-control", name);
        node.addEventListener("click", action);
        return node;
    }

    // title: the book's title with its colour and address; without one the
    // page's title stands.
    function buildReader(background, title) {
        book.textContent = "";
        book.className = "reader";
        book.style.background = background;
        ui.message = make("div", "message", book);
        ui.message.id = "message";
        ui.stage = make("div", "stage", book);
        ui.backdrop = make("div", "backdrop", ui.stage);
        ui.backdrop.style.position = "absolute";
        ui.backdrop.style.left = ui.backdrop.style.top = ui.backdrop.style.right = ui.backdrop.style.bottom = "0";
        ui.spread = make("div", "spread", ui.stage);
        ui.bar = make("div", "bar", book);
        var heading = make("div", "title", ui.bar);
        heading.id = "booktitle";
        var label = heading;
        if (title && title.text) {
            heading.style.color = cssColour(title.color, 1);
            if (/^https?:\/\//i.test(title.url || "")) {
                label = make("a", "", heading);
                label.href = title.url;
                label.target = "_blank";
                label.rel = "noopener";
                label.style.color = "inherit";
            }
        }
        label.textContent = title && title.text ? title.text : document.title;
        ui.first = button("first", "\u00AB", "First page", function () {
            show(0);
        });
        ui.previous = button("previous", "\u25C0", "Previous page", function () {
            turn(-1);
        });
        ui.numbers = make("div", "numbers", ui.bar);
        ui.next = button("next", "\u25B6", "Next page", function () {
            turn(1);
        });
        ui.last = button("last", "\u00BB", "Last page", function () {
            show(reader.spreads.length - 1);
        });

        ui.spread.addEventListener("click", function (event) {
            if (event.target.closest && event.target.closest("a, video")) {
                return;
            }
            var box = ui.spread.getBoundingClientRect();
            var at = (event.clientX - box.left) / Math.max(1, box.width);
            if (at < EDGE) {
                turn(reader.ltr ? -1 : 1);
            } else if (at > 1 - EDGE) {
                turn(reader.ltr ? 1 : -1);
            }
        });
        document.addEventListener("keydown", function (event) {
            var forward = reader.ltr ? "ArrowRight" : "ArrowLeft";
            var back = reader.ltr ? "ArrowLeft" : "ArrowRight";
            if (event.key === forward || event.key === "PageDown") {
                turn(1);
            } else if (event.key === back || event.key === "PageUp") {
                turn(-1);
            } else if (event.key === "Home") {
                show(0);
            } else if (event.key === "End") {
                show(reader.spreads.length - 1);
            } else {
                return;
            }
            event.preventDefault();
        });
        window.addEventListener("hashchange", function () {
            var wanted = pageFromAddress();
            if (wanted) {
                show(spreadOfNumber(wanted));
            }
        });
        window.addEventListener("resize", fit);
    }

    function start(pages, source, message) {
        reader.pages = pages;
        reader.spreads = layOut(pages);
        book.setAttribute("data-source", source);
        book.setAttribute("data-page-count", pages.length);
        if (!pages.length) {
            message = "This book has no pages.";
        }
        ui.message.textContent = message || "";
        ui.message.style.display = message ? "" : "none";
        fit();
        show(spreadOfNumber(pageFromAddress() || reader.startPage));
        book.setAttribute("data-state", "ready");
    }

    /* ---- the two ways in ---- */

    function fromBook(root, file, title) {
        reader.pageWidth = number(root, "pagewidth", 0);
        reader.pageHeight = number(root, "pageheight", 0);
        reader.ltr = flag(root, "ltr", true);
        reader.startPage = Math.max(1, Math.floor(number(root, "startpage", 1)));
        var pages = pagesOf(root);
        if (!(reader.pageWidth > 0 && reader.pageHeight > 0)) {
            // An old book without a page size: take its first page picture's.
            var first = pages.length && pages[0].elements[0];
            reader.pageWidth = first ? number(first, "width", 0) || 600 : 600;
            reader.pageHeight = first ? number(first, "height", 0) || 800 : 800;
        }
        buildReader(cssColour(number(root, "bgcolor", 0xCCCCCC), 1), title);
        paintBackdrop(ui.backdrop, root);
        book.setAttribute("data-book-file", file);
        start(pages, "book", "");
    }

    // Without the book XML the pages are still there under their published
    // names; find them one by one until a number has no picture.
    function fromPageNames(reason) {
        buildReader("#3a3f46");
        var pages = [];

        function finish() {
            if (pages.length) {
                start(pages, "names", "The book's data could not be read (" + reason +
                                      "); these are its page pictures, found by their names.");
            } else {
                ui.message.textContent = "The book's data could not be read (" + reason +
                                         ") and no page pictures were found beside it.";
                book.setAttribute("data-state", "failed");
            }
        }

        function probe(pageNumber, extension) {
            if (pageNumber > MAX_PROBED_PAGES) {
                finish();
                return;
            }
            var digits = String(pageNumber);
            var name = "res/pages/page_" + ("00" + digits).slice(-Math.max(3, digits.length)) +
                       PAGE_NAME_EXTENSIONS[extension];
            var img = new Image();
            img.onload = function () {
                if (!pages.length) {
                    reader.pageWidth = img.naturalWidth;
                    reader.pageHeight = img.naturalHeight;
                }
                var element = document.createElementNS(null, "img");
                element.setAttribute("src", name);
                element.setAttribute("width", reader.pageWidth);
                element.setAttribute("height", reader.pageHeight);
                pages.push({ spread: false, background: "#ffffff", elements: [element] });
                probe(pageNumber + 1, 0);
            };
            img.onerror = function () {
                if (extension + 1 < PAGE_NAME_EXTENSIONS.length) {
                    probe(pageNumber, extension + 1);
                } else {
                    finish();
                }
            };
            img.src = FILES + name;
        }

        ui.message.textContent = "The book's data could not be read (" + reason + "); looking for its pages.";
        book.setAttribute("data-state", "searching");
        probe(1, 0);
    }

    // The data script works over http and from disk alike; a script tag
    // may load a file that fetch may not.
    function fromDataScript() {
        return new Promise(function (resolve, reject) {
            var script = document.createElement("script");
            script.onload = function () {
                var data = window.pagewrightBookData;
                try {
                    if (!data || typeof data !== "object") {
                        throw new Error("it holds no book");
                    }
                    resolve({
                        root: bookXmlOf(data.xml),
                        file: DATA_SCRIPT,
                        title: { text: String(data.title || ""), color: numberIn(data.titleColor, 0xFFFFFF),
                                 url: String(data.titleUrl || "") }
                    });
                } catch (error) {
                    reject(new Error(DATA_SCRIPT + ": " + error.message));
                }
            };
            script.onerror = function () {
                reject(new Error(DATA_SCRIPT + " is missing"));
            };
            script.src = DATA_SCRIPT;
            document.head.appendChild(script);
        });
    }

    function fromDataMovie() {
        var loading;
        try {
            loading = fetch(DATA_MOVIE);
        } catch (error) {
            loading = Promise.reject(error);
        }
        return loading.then(function (response) {
            if (!response.ok) {
                throw new Error("HTTP " + response.status);
            }
            return response.arrayBuffer();
        }, function () {
            throw new Error("this browser does not let a page read " + DATA_MOVIE);
        }).then(function (buffer) {
            try {
                return { root: bookXmlFrom(buffer), file: DATA_MOVIE, title: null };
            } catch (error) {
                throw new Error(DATA_MOVIE + ": " + error.message);
            }
        });
    }

    function run() {
        book.setAttribute("data-state", "loading");
        fromDataScript().catch(function (scriptError) {
            return fromDataMovie().catch(function (movieError) {
                throw new Error(scriptError.message + "; " + movieError.message);
            });
        }).then(function (found) {
            fromBook(found.root, found.file, found.title);
        }, function (error) {
            fromPageNames(error.message);
        });
    }

    if (document.readyState === "loading") {
        document.addEventListener("DOMContentLoaded", run);
    } else {
        run();
    }
})();
