// The comment written above each commented setting in tolvane.toml, and the file's header. They
// tell a person editing the file by hand what each value does, so they are part of the file's text.
import { config } from "../config";

export const header = [
  "# tolvane.toml \u2014 tolvane reads this file when it starts and writes it when a setting changes, and again as it closes",
  "# edit this file only while tolvane isn't running: while it runs, including hidden in the tray, it writes the file once more as it closes, over any change made here",
  "# with tolvane not running, edit the values freely; the comments and the layout are regenerated every time, so notes of your own here will not survive",
] as const;

const texts = {
  folders:
    "where torrents go, and where tolvane looks for the ones it already has; each folder keeps its own .tolvane subfolder with the session data of the torrents in it. ~ is your home folder, ./ is the folder tolvane itself is in, so a portable copy can say ./downloads and follow its own drive, and an absolute path like D:/torrents means exactly that place. Written with forward slashes on every platform",
  associations:
    "whether tolvane opens torrent files and links, .torrent and .tolvane files and magnet: and tolvane: links: \"yes\", \"no\", or \"ask\". Unless this is \"no\", a bar at the top of the window asks whenever the system opens any of them with another app, and answering yes there claims them; tolvane never claims them on its own. The system keeps the final say, so on Windows yes may open its settings for you to confirm there. Whatever the answer, tolvane stays in the system's Open with menu for all four",
  login:
    "whether tolvane runs at startup, starting hidden as you log in, with only its icon near the clock: true or false, on a Mac or Windows. Choosing on the settings page also sets it in the system's own settings, Login Items & Extensions on a Mac and Startup Apps on Windows; and when the two differ, as when it's changed there or here in the file, the settings page offers a link to confirm it there",
  log:
    "whether tolvane keeps a log, for answering a question about what it did: true writes a file for each time tolvane runs into tolvane-logs in your home folder, as things happen. A log names files and links you open, so it's off unless you turn it on",
  updateBefore:
    "whether tolvane asks",
  updateAfter:
    "on its own which version is newest: true or false, on a Mac or Windows, and never in a portable copy. With false, it asks only when you press Check for Update. Below are when it last heard back and when it will next ask, in UTC, like 2026oct22.1830, which you can cut short to a month or a year, like 2026dec or 2027; blank next means at the next start",
  mode:
    "light or dark: \"light\" or \"dark\" keeps tolvane that way whatever the system is set to; \"system\" matches the system's own light or dark setting, and changes when it does",
  font:
    "the typeface: \"system\" is the one the system sets its own menus and windows in, Segoe UI on Windows and San Francisco on a Mac; \"inter\" is Inter, with IBM Plex Mono for fixed-width text, both carried by tolvane; \"verdana\" is Verdana, which drawn today looks the way Tahoma did in Windows programs around 2000, with the same Plex Mono for fixed-width text, and is offered on Windows and the Mac",
  window:
    "where the window was when tolvane last closed it, so it opens there again: the position of its top left corner, then its inner size, in css pixels, which on a Mac are points and on Windows are the screen's pixels divided by its scale. tolvane puts it back only on the screen recorded under [screen], still exactly as it was; otherwise it picks a fresh size and place. A portable copy records none of this, and opens somewhere fresh every time. Zeros mean nothing has been recorded yet",
  maximized:
    "whether the window was maximized, or zoomed on a Mac, so it opens that way again; the four numbers above are the size and place it goes to when restored",
  screen:
    "the screen the window was on when its place was recorded: its position among your screens and its size, in css pixels, then its scale as a percent, 100 for a plain screen, 200 for a Retina display, 125 for Windows set to 125%. tolvane puts the window back only if a screen matches all five exactly, so a new resolution, scale, or rotation, or the screen unplugged or moved among the others, means a fresh place",
};

// The update comment names the server it asks, which is the project's web site.
const website = new URL(config.website).hostname;

export const comments = {
  "downloads.folders": texts.folders,
  "associations.default": texts.associations,
  "login.start": texts.login,
  "log.record": texts.log,
  "update.automatic": `${texts.updateBefore} ${website} ${texts.updateAfter}`,
  "appearance.mode": texts.mode,
  "appearance.font": texts.font,
  "window.x": texts.window,
  "window.maximized": texts.maximized,
  "screen.x": texts.screen,
} as const;
