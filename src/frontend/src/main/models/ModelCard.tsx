import type { ModelInfo } from "../../bindings";

export type ModelCardStatus = "downloadable" | "available" | "active" | "switching" | "downloading" | "extracting";

export interface ModelCardProps {
  model: ModelInfo;
  status: ModelCardStatus;
  variant?: "featured" | "plain";
  disabled?: boolean;
  /** 0–100, from the model store's downloadProgress. */
  downloadProgress?: number;
  /** MB/s, from the model store's downloadStats. */
  downloadSpeed?: number;
  /** Defaults to true. */
  showRecommended?: boolean;
  onSelect?: (modelId: string) => void;
  onDownload?: (modelId: string) => void;
  onDelete?: (modelId: string) => void;
  onCancel?: (modelId: string) => void;
}

export function ModelCard({ model }: ModelCardProps) {
  return <div>{model.name}</div>;
}
