// The picture picker put into every page of the icon browser: a right click (or Alt + click) on
// a picture, a video or an element with a background picture sends its address to the program
// through the web channel object "qt_bridge". Runs once per page.
(function () {
  if (window.__orvanthelisPicker) return;
  window.__orvanthelisPicker = true;

  // The largest candidate of a srcset value: "address <whole number>[w|x]" pieces only.
  function bestOfSrcset(value) {
    if (!value) return '';
    var best = '', bestN = -1;
    String(value).split(',').forEach(function (piece) {
      var m = piece.trim().match(/^(\S+)\s+(\d+)[wWxX]?$/);
      if (!m) return;
      var n = parseInt(m[2], 10);
      if (n > bestN) { bestN = n; best = m[1]; }
    });
    return best;
  }

  function backgroundOf(el) {
    var bg = '';
    try { bg = window.getComputedStyle(el).backgroundImage || ''; } catch (e) { return ''; }
    var m = bg.match(/url\(\s*(['"]?)(.*?)\1\s*\)/);
    return m ? m[2] : '';
  }

  function addressOf(el) {
    if (!el || el.nodeType !== 1) return '';
    var tag = el.tagName;
    if (tag === 'VIDEO') {
      var v = bestOfSrcset(el.getAttribute('srcset')) || bestOfSrcset(el.getAttribute('data-srcset')) ||
              el.currentSrc || '';
      if (v) return v;
      var source = el.querySelector('source[src], source[srcset]');
      if (source) return bestOfSrcset(source.getAttribute('srcset')) || source.getAttribute('src') || '';
    } else if (tag === 'IMG') {
      return bestOfSrcset(el.getAttribute('srcset')) || bestOfSrcset(el.getAttribute('data-srcset')) ||
             el.currentSrc || el.getAttribute('src') || '';
    }
    return backgroundOf(el);
  }

  // The target, its parent, its grandparent: each itself, then its first video or img.
  function mediaFor(target) {
    var node = target;
    for (var i = 0; i < 3 && node; i++) {
      var a = addressOf(node);
      if (a) return a;
      if (node.querySelector) {
        var inner = node.querySelector('video, img');
        if (inner) {
          a = addressOf(inner);
          if (a) return a;
        }
      }
      node = node.parentElement;
    }
    return addressOf(target);
  }

  function install() {
    new QWebChannel(qt.webChannelTransport, function (channel) {
      var bridge = channel.objects.qt_bridge;
      function pick(e) {
        var a = mediaFor(e.target);
        if (!a) return;
        e.preventDefault();
        e.stopPropagation();
        if (bridge && a) bridge.pickImage(a);
      }
      document.addEventListener('contextmenu', pick, true);
      document.addEventListener('click', function (e) { if (e.altKey) pick(e); }, true);
    });
  }

  if (typeof QWebChannel === 'undefined') {
    var s = document.createElement('script');
    s.src = 'qrc:///qtwebchannel/qwebchannel.js';
    s.onload = install;
    document.documentElement.appendChild(s);
  } else {
    install();
  }
})();
