import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { I18nextProvider } from "react-i18next";
import { i18n } from "../i18n/i18n";
import { pageLanguageSources } from "../i18n/pageLanguageSources";
import { syncLanguage } from "../i18n/sync";
import { modelStore } from "../stores/modelStore";
import { App } from "./App";
import { loadAppVersion } from "./footer/appVersion";
import { installHistoryIcons } from "./history/historyIcons";
import { loadPlatform } from "./layout/platform";
import "./main.css";

void loadPlatform().then((platform) => {
  if (platform) document.documentElement.setAttribute("data-platform", platform);
});
void loadAppVersion();
void syncLanguage(i18n, pageLanguageSources);
void modelStore.getState().initialize();
installHistoryIcons();

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <I18nextProvider i18n={i18n}>
      <App />
    </I18nextProvider>
  </StrictMode>,
);
