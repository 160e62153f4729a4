program HtmlScan;
uses SysUtils, StrUtils;
{ Builds a 1 MB page with 10,000 marked values and extracts them with Pos and Copy. }
const
  Count = 10000;
var
  page, cell, v: string;
  i, p, q, total, found: Integer;
begin
  page := '<html><body><table>';
  for i := 1 to Count do
  begin
    cell := '<tr><td class="name">item ' + IntToStr(i) + '</td><td class="v">' + IntToStr(i * 7) + '</td>'
      + '<td>lorem ipsum dolor sit amet</td></tr>';
    page := page + cell;
  end;
  while Length(page) < 1000000 do
    page := page + '<!-- padding -->';
  page := page + '</table></body></html>';
  total := 0;
  found := 0;
  p := Pos('<td class="v">', page);
  while p > 0 do
  begin
    p := p + 14;
    q := PosEx('</td>', page, p);
    v := Copy(page, p, q - p);
    total := total + StrToInt(v);
    Inc(found);
    p := PosEx('<td class="v">', page, q);
  end;
  WriteLn(Length(page), ' ', found, ' ', total);
end.
