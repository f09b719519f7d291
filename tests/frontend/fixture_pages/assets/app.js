// Marks the page as started, which proves the module loaded under its type.
document.getElementById('status').textContent = 'started';
window.fixtureStarted = true;
