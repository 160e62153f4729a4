program VarCall;
var
  i, acc: Integer;

procedure AddTo(var Total: Integer; X: Integer);
begin
  Total := Total + X mod 10;
end;

begin
  acc := 0;
  for i := 1 to 1000000 do
    AddTo(acc, i);
  WriteLn(acc);
end.
