import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { I18nextProvider } from "react-i18next";
import { i18n } from "../i18n/i18n";
import { pageLanguageSources } from "../i18n/pageLanguageSources";
import { syncLanguage } from "../i18n/sync";
import { RecordingOverlay } from "./RecordingOverlay";
import "./overlay.css";

void syncLanguage(i18n, pageLanguageSources);

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <I18nextProvider i18n={i18n}>
      <RecordingOverlay i18n={i18n} languageSources={pageLanguageSources} />
    </I18nextProvider>
  </StrictMode>,
);
