export function HistorySection() {
  return <div />;
}
